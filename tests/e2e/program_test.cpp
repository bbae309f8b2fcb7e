// SPDX-License-Identifier: MIT
// The real executable in a real window: its output, its picture, its exit status, and its calls
// into GLFW as the preloaded probe sees them.
#include <regex>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "harness/probe_log.h"
#include "harness/x_harness.h"

namespace {

using harness::EnvironmentChanges;
using harness::XServer;

// The build's own program, or the one the environment names (the Windows build under Wine).
const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);
// The probe watches the GLFW the program loads; a launched program (the Windows build) has GLFW
// linked in, out of its reach, so there the calls into GLFW go unchecked.
const bool probed = program.launcher.empty();

// The probe's log of the calls into GLFW, where the probe can watch.
EnvironmentChanges probe_environment(const std::string &log_path)
{
    return probed ? harness::probe_environment(GLFW_PROBE_PATH, log_path) : EnvironmentChanges{};
}

// A version string as OpenGL reports it ("4.5 (Compatibility Profile) Mesa 22.3.6"), one line;
// on Windows the line ends in CRLF, which [^\n]* takes in.
const std::regex version_line(R"([0-9]+\.[0-9]+[^\n]*\n)");

// A context on which "#version 330 core" does not compile.
const EnvironmentChanges without_glsl_330 = {
    {"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"MESA_GLSL_VERSION_OVERRIDE", "130"}, {"MESA_SHADER_CACHE_DISABLE", "true"}};

// The one window creation the program makes, as the probe logs it with its result.
std::string window_creation(const char *result)
{
    return std::string("glfwCreateWindow(640, 480, \"") + harness::program_title + "\", NULL, NULL) = " + result;
}
const std::string window_created = window_creation("window");

class ProgramTest : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    std::string wait_for_filled_scene(harness::XWindow window)
    {
        return harness::wait_for_scene(display(), window, harness::Scene::filled).differences;
    }

    // The loop runs, at least as far as clearing the window: empty, or what is wrong.
    std::string wait_for_teal_corners(harness::XWindow window)
    {
        return harness::wait_for_picture(display(), window,
                                         [](const harness::Picture &picture) {
                                             const harness::Rgb &bottom_right =
                                                 picture.at(picture.width - 1, picture.height - 1);
                                             return harness::is_teal(picture.at(0, 0)) && harness::is_teal(bottom_right)
                                                        ? ""
                                                        : "the corners are not teal";
                                         })
            .differences;
    }

    Display *display() const { return server.connection(); }

    XServer server;
};

TEST_P(ProgramTest, WritesTheVersionLineDrawsTheSceneAndExitsZeroWhenClosedThroughItsFrame)
{
    harness::TempDir files;
    const std::string probe_log = files.path() + "/probe.log";
    harness::ProgramUnderTest run(server, program, probe_environment(probe_log), GetParam());
    const harness::XWindow window = harness::wait_for_window(display());
    ASSERT_NE(window, 0u) << run.process().standard_error();

    EXPECT_EQ(harness::window_title(display(), window), harness::program_title);
    EXPECT_EQ(harness::window_size(display(), window), std::make_pair(640, 480));
    EXPECT_EQ(wait_for_filled_scene(window), "");

    harness::request_close(display(), window);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(std::regex_match(run.process().standard_output(), version_line))
        << "standard output: " << run.process().standard_output();
    EXPECT_EQ(run.process().standard_error(), "");

    // GLFW's defaults throughout: no window or context hint, no swap interval.
    if (probed) {
        EXPECT_EQ(harness::glfw_calls(harness::read_probe_log(probe_log)),
                  (std::vector<std::string>{"glfwInit() = GLFW_TRUE", window_created, "glfwTerminate()"}));
    }
}

// Command-line arguments change nothing.
INSTANTIATE_TEST_SUITE_P(Arguments, ProgramTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--fullscreen", "-w", "800", "x"}),
                         [](const auto &info) { return info.param.empty() ? "None" : "Ignored"; });

TEST_F(ProgramTest, ResizedWindowKeepsTheViewportAtTheLowerLeftCorner)
{
    harness::ProgramUnderTest run(server, program);
    const harness::XWindow window = harness::wait_for_window(display());
    ASSERT_NE(window, 0u);
    ASSERT_EQ(wait_for_filled_scene(window), "");
    // What a window manager would be held to; this server has none, and resizes regardless.
    EXPECT_EQ(harness::size_limits(display(), window), "") << "the window must stay resizable";

    harness::resize_window(display(), window, 800, 600);
    const auto resized = harness::wait_for_picture(display(), window, [](const harness::Picture &picture) {
        if (picture.width != 800 || picture.height != 600)
            return "the window is " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
        return harness::filled_scene_differences(picture);
    });
    EXPECT_EQ(resized.differences, "");
    EXPECT_TRUE(run.process().running());
}

struct StartFailure {
    const char *name;
    bool display;                       // whether DISPLAY points at a server
    std::vector<std::string> xvfb_args; // for that server
    EnvironmentChanges environment;
    const char *standard_error; // a regular expression for all of it
    // GLFW is terminated whenever it was initialised.
    std::vector<std::string> glfw_calls;
};

std::ostream &operator<<(std::ostream &out, const StartFailure &f) { return out << f.name; }

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailureTest, ExitsWithMinusOneAndWritesNothing)
{
    const StartFailure &failure = GetParam();
    XServer server(failure.xvfb_args);
    harness::TempDir files;
    const std::string probe_log = files.path() + "/probe.log";
    EnvironmentChanges environment = probe_environment(probe_log);
    environment.insert(failure.environment.begin(), failure.environment.end());
    if (!failure.display)
        environment["DISPLAY"] = std::nullopt;
    harness::ProgramUnderTest run(server, program, environment);

    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 255);
    EXPECT_EQ(run.process().standard_output(), "");
    const std::string error = run.process().standard_error();
    EXPECT_TRUE(std::regex_match(error, std::regex(failure.standard_error))) << "standard error: " << error;
    if (probed) {
        EXPECT_EQ(harness::glfw_calls(harness::read_probe_log(probe_log)), failure.glfw_calls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Start, StartFailureTest,
    ::testing::Values(StartFailure{"NoDisplay", false, {}, {}, "", {"glfwInit() = GLFW_FALSE"}},
                      StartFailure{"DisplayWithoutGlx",
                                   true,
                                   {"-extension", "GLX"},
                                   {},
                                   "",
                                   {"glfwInit() = GLFW_TRUE", window_creation("NULL"), "glfwTerminate()"}},
                      StartFailure{"OpenGL21Context",
                                   true,
                                   {},
                                   {{"MESA_GL_VERSION_OVERRIDE", "2.1"}},
                                   R"(triangle_rendering: cannot run on this OpenGL context \(version 2\.1 [^\n]*\): )"
                                   R"(missing glGenVertexArrays, glBindVertexArray, glDeleteVertexArrays\r?\n)",
                                   {"glfwInit() = GLFW_TRUE", window_created, "glfwTerminate()"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ContextWithoutGlsl330ReportsBothStagesAndTheLinkThenRuns)
{
    harness::ProgramUnderTest run(server, program, without_glsl_330, {}, harness::StandardOutput::pipe);
    const harness::XWindow window = harness::wait_for_window(display());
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

    harness::request_close(display(), window);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(run.process().standard_output(), output) << "written after the reports";
    EXPECT_EQ(run.process().standard_error(), "");
}

// The reports, meant for standard output, must not land on whatever the program opens next (its
// X connection): the window is still cleared, and Escape still ends the program.
TEST_F(ProgramTest, WithStandardOutputClosedTheShaderReportsAreLostAndTheProgramStillRunsAndEndsOnEscape)
{
    harness::ProgramUnderTest run(server, program, without_glsl_330, {}, harness::StandardOutput::closed);
    const harness::XWindow window = harness::wait_for_window(display());
    ASSERT_NE(window, 0u) << run.process().standard_error();

    EXPECT_EQ(wait_for_teal_corners(window), "");
    harness::focus_window(display(), window);
    harness::press_key(display(), XK_Escape);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(run.process().standard_error(), "");
}

} // namespace
