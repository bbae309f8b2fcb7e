// SPDX-License-Identifier: MIT
// The real executable in a real window: its output, its picture, its exit status, its window's
// properties, and its calls into GLFW as the preloaded probe sees them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/display.h"
#include "harness/probe_log.h"
#include "harness/program.h"
#include "harness/window.h"
#include "skips.h"

namespace {

using harness::Capability;
using harness::EnvironmentChanges;
using harness::WindowId;

// The build's own program, or the one the environment names (the Windows build under Wine).
const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);

// A version string as OpenGL reports it ("4.5 (Compatibility Profile) Mesa 22.3.6"), one line;
// on Windows the line ends in CRLF, which [^\n]* takes in.
const std::regex version_line(R"([0-9]+\.[0-9]+[^\n]*\n)");

// A context on which "#version 330 core" does not compile.
const EnvironmentChanges without_glsl_330 = {
    {"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"MESA_GLSL_VERSION_OVERRIDE", "130"}, {"MESA_SHADER_CACHE_DISABLE", "true"}};

// The one window creation the program makes, as the probe logs it with its result.
std::string window_creation(const char *result)
{
    return "glfwCreateWindow(" + std::to_string(window_width) + ", " + std::to_string(window_height) + ", \"" +
           window_title + "\", NULL, NULL) = " + result;
}
const std::string window_created = window_creation("window");

// The value of a key in the desktop entry's main group, read by the reader the install's check
// uses; empty when it has none.
std::string desktop_entry_value(const std::string &key)
{
    harness::Process reader(DESKTOP_ENTRY_READER, {DESKTOP_ENTRY_PATH, key}, {});
    const auto status = reader.wait_for_exit();
    if (!status || !status->exited || status->code != 0)
        throw std::runtime_error(std::string(DESKTOP_ENTRY_READER) + ": " + harness::describe(status) + ": " +
                                 reader.standard_error());
    std::string value = reader.standard_output();
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

// The program on a display of the test's own.
class ProgramOnDisplay : public ::testing::Test {
protected:
    WindowId wait_for_window() { return display->wait_for_window(window_title); }

    std::string wait_for_filled_scene(WindowId window)
    {
        return harness::wait_for_scene(*display, window, harness::Scene::filled).differences;
    }

    // The loop runs, at least as far as clearing the window: empty, or what is wrong.
    std::string wait_for_teal_corners(WindowId window)
    {
        return harness::wait_for_picture(*display, window,
                                         [](const harness::Picture &picture) {
                                             return harness::is_teal(picture.at(0, 0)) &&
                                                            harness::is_teal(
                                                                picture.at(picture.width - 1, picture.height - 1))
                                                        ? ""
                                                        : "the corners are not teal";
                                         })
            .differences;
    }

    // Closes the window through its frame and expects the program to end with status 0.
    void close_and_expect_status_zero(WindowId window, harness::ProgramUnderTest &run)
    {
        display->request_close(window);
        const auto status = run.process().wait_for_exit();
        ASSERT_TRUE(status && status->exited) << harness::describe(status);
        EXPECT_EQ(status->code, 0);
    }

    const std::unique_ptr<harness::Display> display = harness::make_display();
};

class ProgramTest : public ProgramOnDisplay, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ProgramTest, WritesTheVersionLineDrawsTheSceneAndExitsZeroWhenClosedThroughItsFrame)
{
    harness::ProgramUnderTest run(*display, program, {}, GetParam());
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();

    EXPECT_EQ(display->window_title(window), window_title);
    EXPECT_EQ(display->window_size(window), std::make_pair(window_width, window_height));
    EXPECT_EQ(wait_for_filled_scene(window), "");

    close_and_expect_status_zero(window, run);
    EXPECT_TRUE(std::regex_match(run.process().standard_output(), version_line))
        << "standard output: " << run.process().standard_output();
    EXPECT_EQ(run.process().standard_error(), "");
}

// Command-line arguments change nothing.
INSTANTIATE_TEST_SUITE_P(Arguments, ProgramTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--fullscreen", "-w", "800", "x"}),
                         [](const auto &info) { return info.param.empty() ? "None" : "Ignored"; });

// GLFW's defaults throughout: no window or context hint, no swap interval.
TEST_F(ProgramTest, SetsNoGlfwHintNorSwapIntervalAndTerminatesGlfw)
{
    SKIP_IF_LACKING("the calls into GLFW are read from the probe's log", harness::probe_cannot_watch(program));
    harness::TempDir files;
    const std::string probe_log = files.path() + "/probe.log";
    harness::ProgramUnderTest run(*display, program, harness::probe_environment(GLFW_PROBE_PATH, probe_log));
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();
    close_and_expect_status_zero(window, run);
    EXPECT_EQ(harness::glfw_calls(harness::read_probe_log(probe_log)),
              (std::vector<std::string>{"glfwInit() = GLFW_TRUE", window_created, "glfwTerminate()"}));
}

// What a window manager would be held to: nothing, so that the window stays resizable.
TEST_F(ProgramTest, WindowAsksForNoSizeLimits)
{
    SKIP_IF_LACKING("the test reads the window's size hints", display->lacks(Capability::size_hints));
    harness::ProgramUnderTest run(*display, program);
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();
    ASSERT_EQ(wait_for_filled_scene(window), "");
    EXPECT_EQ(display->size_limits(window), "");
}

// A desktop matches the running window to its menu entry (and icon) by this class.
TEST_F(ProgramTest, WindowClassIsTheDesktopEntrysStartupWMClass)
{
    SKIP_IF_LACKING("the test reads the window's class", display->lacks(Capability::window_class));
    if (!program.launcher.empty())
        GTEST_SKIP() << "the desktop entry is the Linux program's; this one runs through "
                     << std::filesystem::path(program.launcher.front()).filename().string()
                     << ", which gives the window a class of its own (Wine: the .exe's name)";
    const std::string entry_class = desktop_entry_value("StartupWMClass");
    ASSERT_NE(entry_class, "") << DESKTOP_ENTRY_PATH << " has no StartupWMClass";
    harness::ProgramUnderTest run(*display, program);
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();
    EXPECT_EQ(display->window_class(window), entry_class);
}

// Started from its desktop entry, installed as the package installs it, by a desktop shell that
// starts programs from their entries (GNOME Shell's app grid), the program opens its window and
// draws. The shell matches that window to no entry: the window has no Wayland app_id (GLFW sets
// one only when asked with a window hint, which the program does not give), and GLFW does not
// hand back the activation token the shell started it with. So the dock and the window switcher
// show it as an app of its own, under its title with a generic icon, and the entry, picked again,
// starts another program. A program that named its app_id would be matched to the entry.
TEST(DesktopEntryTest, StartedFromItTheProgramDrawsItsWindowWhichTheShellMatchesToNoEntry)
{
    if (!program.launcher.empty())
        GTEST_SKIP() << "the desktop entry is the Linux program's; this one runs through "
                     << std::filesystem::path(program.launcher.front()).filename().string();
    const auto display = harness::make_display();
    SKIP_IF_LACKING("the test starts the program from its desktop entry",
                    display->lacks(Capability::desktop_entry_start));

    display->start_from_desktop_entry(DESKTOP_ENTRY_PATH, program.program);
    const WindowId window = display->wait_for_window(window_title);
    ASSERT_NE(window, 0u) << "no window from the desktop entry's program";
    EXPECT_EQ(harness::wait_for_scene(*display, window, harness::Scene::filled).differences, "");
    EXPECT_EQ(display->window_desktop_entry(window), "");

    display->request_close(window);
    EXPECT_TRUE(harness::wait_until([&] { return display->window_title(window).empty(); }))
        << "the window did not close through its frame";
}

// A display the window is resized on.
struct ResizeCase {
    const char *name;
    harness::DisplayOptions display;
    // What the display must give for the case; nothing for a plain one.
    std::optional<Capability> need;
};

std::ostream &operator<<(std::ostream &out, const ResizeCase &c) { return out << c.name; }

class ResizedWindowTest : public ::testing::TestWithParam<ResizeCase> {
protected:
    void SetUp() override
    {
        if (GetParam().need)
            SKIP_IF_LACKING("the case needs a desktop DPI", display->lacks(*GetParam().need));
    }

    const std::unique_ptr<harness::Display> display = harness::make_display(GetParam().display);
};

TEST_P(ResizedWindowTest, KeepsTheViewportAtTheLowerLeftCorner)
{
    harness::ProgramUnderTest run(*display, program);
    const WindowId window = display->wait_for_window(window_title);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    ASSERT_EQ(harness::wait_for_scene(*display, window, harness::Scene::filled).differences, "");

    display->resize_window(window, 800, 600);
    const auto resized = harness::wait_for_picture(*display, window, [](const harness::Picture &picture) {
        if (picture.width != 800 || picture.height != 600)
            return "the window is " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
        return harness::filled_scene_differences(picture);
    });
    EXPECT_EQ(resized.differences, "");
    EXPECT_TRUE(run.process().running());
}

// At twice the usual DPI (X11, or Windows at 200 %) GLFW reports a content scale of 2, and the
// window still has one pixel a screen coordinate: the picture keeps its size.
INSTANTIATE_TEST_SUITE_P(Resize, ResizedWindowTest,
                         ::testing::Values(ResizeCase{"PlainDisplay", {}, std::nullopt},
                                           ResizeCase{"DesktopDpi192", {false, 1, 1, 192}, Capability::desktop_dpi}),
                         [](const auto &info) { return std::string(info.param.name); });

// A compositor that crashes takes its windows with it: the program ends as if they were closed.
TEST_F(ProgramTest, EndsWithZeroWhenTheDisplayServerDiesWhileTheWindowIsOnShow)
{
    SKIP_IF_LACKING("the test kills the display server under a window on show",
                    display->lacks(Capability::server_death_closes_windows));
    harness::ProgramUnderTest run(*display, program);
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();
    ASSERT_EQ(wait_for_filled_scene(window), "");

    display->kill_server();
    // A program that never ends (GLFW's fault where the window is hidden) is what this catches, with
    // a bound a busy machine meets.
    const auto status = run.process().wait_for_exit(std::chrono::seconds(20));
    ASSERT_TRUE(status && status->exited) << harness::describe(status) << " 20 s after the server's end";
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(run.process().standard_error(), "");
}

// What the display may make of a settled picture at the scale, by its own doing, as it says.
harness::Allowance settled_allowance(harness::Display &display, double scale)
{
    harness::Allowance allowance;
    allowance.mixed_border =
        std::fmod(scale * 2, 1) != 0 && display.lacks(Capability::exact_window_border_at_quarter_scales).has_value();
    return allowance;
}

// Frames swapped since the probe's event number `from` while the framebuffer had the size, or
// one within `off` pixels of it each way.
int swaps_at_size_since(const std::string &probe_log, size_t from, int width, int height, int off = 0)
{
    const std::vector<harness::ProbeEvent> events = harness::read_probe_log(probe_log);
    // GLFW reports the framebuffer's size only when it changes: at first it is the window's.
    std::pair<int, int> size(window_width, window_height);
    int swaps = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == harness::ProbeEvent::Kind::framebuffer)
            size = {events[i].width, events[i].height};
        else if (i >= from && events[i].kind == harness::ProbeEvent::Kind::swap &&
                 std::abs(size.first - width) <= off && std::abs(size.second - height) <= off)
            ++swaps;
    }
    return swaps;
}

// On an output of scale 2 the window keeps its first content area and gets twice the pixels
// each way (at 1.5, one and a half times); the viewport follows the scale, and only the scale.
struct ScaledStep {
    const char *what;
    std::function<void(harness::Display &, WindowId)> action;
    // The picture then: its size in pixels, the scene, and the scale it is drawn at.
    int width, height;
    harness::Scene scene;
    double scale;
};

// What a case needs of the display beyond an output scale, and what for.
struct ScaledNeed {
    Capability capability;
    const char *what;
};

struct ScaledOutputCase {
    const char *name;
    harness::DisplayOptions display;
    std::vector<ScaledNeed> needs;
    std::vector<ScaledStep> steps;
};

std::ostream &operator<<(std::ostream &out, const ScaledOutputCase &c) { return out << c.name; }

class ScaledOutputTest : public ::testing::TestWithParam<ScaledOutputCase> {
protected:
    void SetUp() override
    {
        SKIP_IF_LACKING("the test runs the program on a scaled output", display->lacks(Capability::output_scale));
        for (const ScaledNeed &need : GetParam().needs)
            SKIP_IF_LACKING(need.what, display->lacks(need.capability));
        SKIP_IF_LACKING("the framebuffer's size is read from the probe's log", harness::probe_cannot_watch(program));
    }

    const std::unique_ptr<harness::Display> display = harness::make_display(GetParam().display);
    harness::TempDir files;
    const std::string probe_log = files.path() + "/probe.log";
};

TEST_P(ScaledOutputTest, ViewportCoversTheWindowsFirstContentAreaAtTheOutputsScale)
{
    harness::ProgramUnderTest run(*display, program, harness::probe_environment(GLFW_PROBE_PATH, probe_log));
    const WindowId window = display->wait_for_window(window_title);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    EXPECT_EQ(display->window_size(window), std::make_pair(window_width, window_height));
    display->focus_window(window);

    // Where the content area follows the frame's borders when the scale changes, the picture is
    // the content area that is left, a pixel or two off the step's size each way: the scene at the
    // lower left as ever, cut at the right or the top, or with teal beyond it.
    const std::optional<std::string> content_area_changes =
        display->lacks(Capability::content_area_kept_on_scale_change);
    const int off = content_area_changes ? 2 : 0;
    for (const ScaledStep &step : GetParam().steps) {
        const size_t from = harness::read_probe_log(probe_log).size();
        step.action(*display, window);
        // Until the program draws at the new size, the compositor scales its last frame, which
        // may look right by chance.
        ASSERT_TRUE(harness::wait_until([&] {
            return swaps_at_size_since(probe_log, from, step.width, step.height, off) >= 2;
        })) << step.what
            << ": no frame drawn at " << step.width << " x " << step.height
            << (off ? " or within " + std::to_string(off) + " pixels of it" : "");
        const auto shown = harness::wait_for_picture(*display, window, [&](const harness::Picture &picture) {
            if (std::abs(picture.width - step.width) > off || std::abs(picture.height - step.height) > off)
                return "the picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
            harness::Allowance allowance = settled_allowance(*display, step.scale);
            allowance.cut = off != 0;
            return step.scene == harness::Scene::filled
                       ? harness::filled_scene_differences(picture, step.scale, allowance)
                       : harness::scene_differences(picture, step.scene, step.scale);
        });
        EXPECT_EQ(shown.differences, "") << step.what << (off ? "; " + *content_area_changes : "");
    }
    EXPECT_TRUE(run.process().running());
}

void nothing(harness::Display &, WindowId) {}
void hold_p(harness::Display &display, WindowId) { display.press_key(GLFW_KEY_P); }
void scale_one(harness::Display &display, WindowId) { display.set_output_scale(1); }
void scale_two(harness::Display &display, WindowId) { display.set_output_scale(2); }
void scale_one_and_a_half(harness::Display &display, WindowId) { display.set_output_scale(1.5); }
void scale_one_and_a_quarter(harness::Display &display, WindowId) { display.set_output_scale(1.25); }
void scale_one_and_three_quarters(harness::Display &display, WindowId) { display.set_output_scale(1.75); }
void resize_to_800_by_600(harness::Display &display, WindowId window) { display.resize_window(window, 800, 600); }
void move_to_second_output(harness::Display &display, WindowId window) { display.move_window_to_output(window, 1); }
void move_to_first_output(harness::Display &display, WindowId window) { display.move_window_to_output(window, 0); }

const harness::DisplayOptions at_scale_two = {false, 2};
const ScaledNeed fractional = {Capability::fractional_output_scale, "the case runs the program at scale 1.5"};

INSTANTIATE_TEST_SUITE_P(
    Scale, ScaledOutputTest,
    ::testing::Values(
        ScaledOutputCase{
            "FromTheStart", at_scale_two, {}, {{"at scale 2", nothing, 1280, 960, harness::Scene::filled, 2}}},
        ScaledOutputCase{"WireframeWhilePIsHeld",
                         at_scale_two,
                         {},
                         {{"P held at scale 2", hold_p, 1280, 960, harness::Scene::wireframe, 2}}},
        ScaledOutputCase{"ChangedWhileRunning",
                         at_scale_two,
                         {},
                         {{"changed to scale 1", scale_one, window_width, window_height, harness::Scene::filled, 1},
                          {"back to scale 2", scale_two, 1280, 960, harness::Scene::filled, 2}}},
        // As at scale 1: the picture keeps its size at the lower left.
        ScaledOutputCase{
            "Resized",
            at_scale_two,
            {},
            {{"resized to 800 x 600 at scale 2", resize_to_800_by_600, 1600, 1200, harness::Scene::filled, 2}}},
        // A laptop's screen beside an external monitor.
        ScaledOutputCase{
            "MovedToAnOutputOfScaleOneAndBack",
            {false, 2, 1},
            {{Capability::outputs_of_two_scales, "the case moves the window between outputs"}},
            {{"opened at scale 2", nothing, 1280, 960, harness::Scene::filled, 2},
             {"moved to the output of scale 1", move_to_second_output, window_width, window_height,
              harness::Scene::filled, 1},
             {"moved back to the output of scale 2", move_to_first_output, 1280, 960, harness::Scene::filled, 2}}},
        ScaledOutputCase{"FractionalFromTheStart",
                         {false, 1.5},
                         {fractional},
                         {{"at scale 1.5", nothing, 960, 720, harness::Scene::filled, 1.5}}},
        ScaledOutputCase{"ChangedToFractionalWhileRunning",
                         {false, 1},
                         {fractional},
                         {{"changed to scale 1.5", scale_one_and_a_half, 960, 720, harness::Scene::filled, 1.5},
                          {"back to scale 1", scale_one, window_width, window_height, harness::Scene::filled, 1}}},
        // kwin keeps the frame: at 1.25 to 1.75 the content area is 638.857 x 480, 1118 x 840
        // pixels, and the scene loses its right two columns; at 1.75 to 1.25 it is 801 x 600, one
        // column of teal beyond the scene.
        ScaledOutputCase{
            "ChangedBetweenFractionalScalesWhileRunning",
            {false, 1.25},
            {{Capability::fractional_output_scale, "the case runs the program at scales 1.25 and 1.75"}},
            {{"changed to scale 1.75", scale_one_and_three_quarters, 1120, 840, harness::Scene::filled, 1.75},
             {"back to scale 1.25", scale_one_and_a_quarter, 800, 600, harness::Scene::filled, 1.25}}}),
    [](const auto &info) { return std::string(info.param.name); });

// The first frame the compositor shows with the window, recorded from before the program starts,
// and the picture once settled, at the scales GNOME and KDE offer. The program draws its first frame
// into the buffer Mesa made before the window knew its scale: where that buffer is 640 x 480 and
// the output's scale is not 1, the compositor scales the frame up, and it can only be the whole
// scene in its place, its edges smoothed (scaled_up_scene_differences); a first buffer of the
// output's pixels is judged exactly.
struct FirstFrameCase {
    const char *name;
    double scale;
};

std::ostream &operator<<(std::ostream &out, const FirstFrameCase &c) { return out << c.name; }

class FirstFrameTest : public ::testing::TestWithParam<FirstFrameCase> {
protected:
    void SetUp() override
    {
        const double scale = GetParam().scale;
        if (scale != 1)
            SKIP_IF_LACKING("the case runs the program on a scaled output", display->lacks(Capability::output_scale));
        if (scale != std::floor(scale))
            SKIP_IF_LACKING("the case runs the program at a fractional scale",
                            display->lacks(Capability::fractional_output_scale));
        SKIP_IF_LACKING("the test records the frames the display shows", display->lacks(Capability::frame_recording));
        SKIP_IF_LACKING("the buffers the program attaches are read from the probe's log",
                        harness::probe_cannot_watch(program));
    }

    const std::unique_ptr<harness::Display> display = harness::make_display({false, GetParam().scale});
    harness::TempDir files;
    const std::string probe_log = files.path() + "/probe.log";
};

// The first frame in which the window's area differs from the output before the program started.
std::optional<harness::RecordedFrame> first_frame_with_window(const std::vector<harness::RecordedFrame> &frames)
{
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].picture.pixels.size() != frames[0].picture.pixels.size() ||
            !std::equal(frames[i].picture.pixels.begin(), frames[i].picture.pixels.end(),
                        frames[0].picture.pixels.begin(), [](const harness::Rgb &a, const harness::Rgb &b) {
                            return a.red == b.red && a.green == b.green && a.blue == b.blue;
                        }))
            return frames[i];
    return std::nullopt;
}

std::string size_text(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

TEST_P(FirstFrameTest, FirstFrameShowsTheWholeSceneInPlaceAndTheSettledOneIsExact)
{
    const double scale = GetParam().scale;
    const int width = static_cast<int>(std::lround(window_width * scale));
    const int height = static_cast<int>(std::lround(window_height * scale));
    const std::unique_ptr<harness::FrameRecorder> recorder = display->record_frames();
    // The second frame waits until the first is recorded: a recorder may miss a frame on a busy
    // machine, and the first would then be gone before it could be read.
    const std::string first_seen = files.path() + "/first-frame-seen";
    EnvironmentChanges environment = harness::probe_environment(GLFW_PROBE_PATH, probe_log);
    environment["GLFW_PROBE_HOLD_SECOND_SWAP"] = first_seen;
    harness::ProgramUnderTest run(*display, program, environment);
    const WindowId window = display->wait_for_window(window_title);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    harness::wait_until([&] { return first_frame_with_window(recorder->frames(window)).has_value(); });
    const std::ofstream seen(first_seen);
    // Until buffers of the output's pixels are on show, the compositor still shows the first frame,
    // which may look right by chance. Mesa attaches a buffer once the compositor has called back
    // the one before it, which kwin does a frame before its output shows it: the third is attached
    // once the first is on show.
    ASSERT_TRUE(harness::wait_until([&] {
        const std::vector<harness::ProbeEvent> attached = harness::attached_buffers(harness::read_probe_log(probe_log));
        return std::count_if(attached.begin(), attached.end(), [&](const harness::ProbeEvent &buffer) {
                   return buffer.width == width && buffer.height == height;
               }) >= 3;
    })) << "no three buffers of "
        << size_text(width, height) << " attached";

    const auto settled = harness::wait_for_picture(*display, window, [&](const harness::Picture &picture) {
        if (picture.width != width || picture.height != height)
            return "the picture is " + size_text(picture.width, picture.height);
        return harness::filled_scene_differences(picture, scale, settled_allowance(*display, scale));
    });
    EXPECT_EQ(settled.differences, "") << "the settled picture";

    const std::vector<harness::ProbeEvent> attached = harness::attached_buffers(harness::read_probe_log(probe_log));
    ASSERT_GE(attached.size(), 2u) << "the program attached fewer than two buffers to its window";
    const std::optional<harness::RecordedFrame> first = first_frame_with_window(recorder->frames(window));
    ASSERT_TRUE(first) << "no frame recorded shows the window";
    // A frame made before the program attached its second buffer shows its first.
    ASSERT_LT(first->time_ns, attached[1].time_ns)
        << "the first frame on show was not recorded: the first one recorded with the window came "
        << (first->time_ns - attached[1].time_ns) / 1000 << " us after the program attached its second buffer ("
        << size_text(attached[1].width, attached[1].height) << ")";
    const bool scaled_up = attached[0].width != width || attached[0].height != height;
    if (scaled_up) {
        EXPECT_EQ(std::make_pair(attached[0].width, attached[0].height), std::make_pair(window_width, window_height))
            << "the first buffer is neither the window's first size nor its size in the output's pixels";
    }
    const harness::Picture &picture = first->picture;
    EXPECT_EQ(size_text(picture.width, picture.height), size_text(width, height));
    EXPECT_TRUE(run.process().running());
    const std::string exact = harness::filled_scene_differences(picture, scale);
    if (!scaled_up || exact.empty()) {
        EXPECT_EQ(exact, "") << "the first frame, drawn into a buffer of " << size_text(width, height);
        return;
    }
    EXPECT_EQ(harness::scaled_up_scene_differences(picture, scale), "")
        << "the first frame, drawn into a buffer of " << size_text(attached[0].width, attached[0].height);
    // Short of exact, but as right as the buffer it was drawn into allows: the record says where.
    if (!HasFailure())
        GTEST_SKIP() << "the first frame is the whole scene in its place, not exactly: drawn into a buffer of "
                     << size_text(attached[0].width, attached[0].height)
                     << " made before the window knew its output's scale, and scaled up and smoothed by the "
                        "compositor; every frame from the second on is exact";
}

INSTANTIATE_TEST_SUITE_P(Scale, FirstFrameTest,
                         ::testing::Values(FirstFrameCase{"One", 1}, FirstFrameCase{"OneAndAQuarter", 1.25},
                                           FirstFrameCase{"OneAndAHalf", 1.5},
                                           FirstFrameCase{"OneAndThreeQuarters", 1.75}, FirstFrameCase{"Two", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

struct StartFailure {
    const char *name;
    harness::DisplayOptions display;
    EnvironmentChanges environment;
    const char *standard_error; // a regular expression for all of it
    // GLFW is terminated whenever it was initialised.
    std::vector<std::string> glfw_calls;
};

std::ostream &operator<<(std::ostream &out, const StartFailure &f) { return out << f.name; }

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {
protected:
    void SetUp() override
    {
        if (GetParam().display.without_opengl)
            SKIP_IF_LACKING("the case needs a display server without OpenGL",
                            display->lacks(Capability::display_without_opengl));
    }

    const std::unique_ptr<harness::Display> display = harness::make_display(GetParam().display);
};

TEST_P(StartFailureTest, ExitsWithMinusOneAndWritesNothing)
{
    const StartFailure &failure = GetParam();
    harness::ProgramUnderTest run(*display, program, failure.environment);

    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 255);
    EXPECT_EQ(run.process().standard_output(), "");
    const std::string error = run.process().standard_error();
    EXPECT_TRUE(std::regex_match(error, std::regex(failure.standard_error))) << "standard error: " << error;
}

TEST_P(StartFailureTest, TerminatesGlfwWheneverItWasInitialised)
{
    SKIP_IF_LACKING("the calls into GLFW are read from the probe's log", harness::probe_cannot_watch(program));
    harness::TempDir files;
    const std::string probe_log = files.path() + "/probe.log";
    EnvironmentChanges environment = harness::probe_environment(GLFW_PROBE_PATH, probe_log);
    environment.insert(GetParam().environment.begin(), GetParam().environment.end());
    harness::ProgramUnderTest run(*display, program, environment);

    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(harness::glfw_calls(harness::read_probe_log(probe_log)), GetParam().glfw_calls);
}

INSTANTIATE_TEST_SUITE_P(
    Start, StartFailureTest,
    ::testing::Values(StartFailure{"NoDisplay",
                                   {},
                                   {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                   "",
                                   {"glfwInit() = GLFW_FALSE"}},
                      StartFailure{"DisplayWithoutOpenGL",
                                   {true},
                                   {},
                                   "",
                                   {"glfwInit() = GLFW_TRUE", window_creation("NULL"), "glfwTerminate()"}},
                      StartFailure{"OpenGL21Context",
                                   {},
                                   {{"MESA_GL_VERSION_OVERRIDE", "2.1"}},
                                   R"(triangle_rendering: cannot run on this OpenGL context \(version 2\.1 [^\n]*\): )"
                                   R"(missing glGenVertexArrays, glBindVertexArray, glDeleteVertexArrays\r?\n)",
                                   {"glfwInit() = GLFW_TRUE", window_created, "glfwTerminate()"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ContextWithoutGlsl330ReportsBothStagesAndTheLinkThenRuns)
{
    harness::ProgramUnderTest run(*display, program, without_glsl_330, {}, harness::Streams::piped());
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();

    // The loop runs, and goes on until the window is closed.
    EXPECT_EQ(wait_for_teal_corners(window), "");
    EXPECT_TRUE(run.process().running());

    // Each report: the message, the driver's whole log, one more newline. Mesa's logs give the
    // reason after a position and "error:", so a log cut short loses it.
    const std::regex reports(
        R"([0-9]+\.[0-9]+[^\n]*\n)"
        R"(ERROR::SHADER::VERTEX::COMPILATION_FAILED\r?\n[\s\S]*GLSL 3\.30 is not supported[\s\S]*\n)"
        R"(ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\r?\n[\s\S]*GLSL 3\.30 is not supported[\s\S]*\n)"
        R"(ERROR::SHADER::PROGRAM::LINKING_FAILED\r?\n[\s\S]*linking with uncompiled[\s\S]*\n)");
    // Through a pipe, and while the broken window is still up.
    std::string output;
    EXPECT_TRUE(harness::wait_until([&] {
        output = run.process().standard_output();
        return std::regex_match(output, reports);
    })) << "standard output while running:\n"
        << output;
    EXPECT_TRUE(run.process().running());

    close_and_expect_status_zero(window, run);
    EXPECT_EQ(run.process().standard_output(), output) << "written after the reports";
    EXPECT_EQ(run.process().standard_error(), "");
}

// A program started without one of its standard descriptors.
struct ClosedDescriptor {
    const char *name;
    int descriptor;
    // What the program or its libraries write to that descriptor.
    EnvironmentChanges environment;
};

std::ostream &operator<<(std::ostream &out, const ClosedDescriptor &c) { return out << c.name; }

class ClosedDescriptorTest : public ProgramOnDisplay, public ::testing::WithParamInterface<ClosedDescriptor> {};

// What is meant for the closed descriptor must not land on whatever the program opens next (its
// display connection): the window is still cleared, and Escape still ends the program.
TEST_P(ClosedDescriptorTest, WhatIsWrittenThereIsLostAndTheProgramStillRunsAndEndsOnEscape)
{
    harness::ProgramUnderTest run(*display, program, GetParam().environment, {},
                                  harness::Streams::without(GetParam().descriptor));
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();

    EXPECT_EQ(wait_for_teal_corners(window), "");
    display->focus_window(window);
    display->press_key(GLFW_KEY_ESCAPE);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(run.process().standard_error(), "");
}

// Seen from outside while the window is on show: the descriptor it was started without is
// /dev/null, and none of the three is a socket. Had its display connection taken the number, what
// is written there would go to the server, whatever the server then made of it; here nothing is
// written there, so that no server's answer to it can end the program before it is seen.
TEST_P(ClosedDescriptorTest, IsDevNullWhileTheWindowIsOnShowAndNoneOfTheThreeIsASocket)
{
    SKIP_IF_LACKING("the test reads the program's descriptors from outside",
                    harness::descriptors_cannot_be_read(program));
    harness::ProgramUnderTest run(*display, program, {}, {}, harness::Streams::without(GetParam().descriptor));
    const WindowId window = wait_for_window();
    ASSERT_NE(window, 0u) << run.process().standard_error();
    ASSERT_EQ(wait_for_teal_corners(window), "");

    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        const std::string target = run.process().descriptor_target(descriptor);
        if (descriptor == GetParam().descriptor) {
            EXPECT_EQ(target, "/dev/null") << "descriptor " << descriptor;
        }
        EXPECT_NE(target.rfind("socket:", 0), 0u) << "descriptor " << descriptor << " is " << target;
    }
}

// The shader reports go to standard output; libGL's messages (LIBGL_DEBUG=verbose) to standard
// error.
EnvironmentChanges with_libgl_messages()
{
    EnvironmentChanges environment = without_glsl_330;
    environment["LIBGL_DEBUG"] = "verbose";
    return environment;
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorTest,
                         ::testing::Values(ClosedDescriptor{"StandardInput", 0, without_glsl_330},
                                           ClosedDescriptor{"StandardOutput", 1, without_glsl_330},
                                           ClosedDescriptor{"StandardError", 2, with_libgl_messages()}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
