// SPDX-License-Identifier: MIT
// The Windows build started with some of its standard handles or none, as Explorer starts it: a
// start-up failure that has a message writes it to standard error when there is one, and shows
// that same line in a message box only when there is none, with no other window of the program
// left on screen; the silent failures stay silent.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>

#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/display.h"
#include "harness/program.h"
#include "skips.h"

namespace {

using harness::EnvironmentChanges;

const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);

// The message box's title: the program's name, as the message begins.
constexpr const char *error_box_title = "triangle_rendering";

// Why the test cannot run: the message box is the Windows build's, seen under Wine.
std::optional<std::string> not_the_windows_build()
{
    if (program.launcher.empty())
        return "this is not the Windows build: set TRIANGLE_RENDERING_PROGRAM to the .exe and "
               "TRIANGLE_RENDERING_LAUNCHER to wine";
    return std::nullopt;
}

// The Windows build's test hook (tests/windows/windows_test_helper.cpp), run through the same
// launcher: it starts the program with only some standard handles, and reads a message box's text.
std::string test_helper()
{
    const char *helper = std::getenv("TRIANGLE_WINDOWS_TEST_HELPER");
    return helper ? helper : "";
}

struct StartFailure {
    const char *name;
    harness::DisplayOptions display;
    EnvironmentChanges environment;
    // Which of its standard handles the program gets: "none", "output" or "error".
    const char *handles;
    bool has_message; // whether the failure says why: on standard error, or else in a box
};

std::ostream &operator<<(std::ostream &out, const StartFailure &failure) { return out << failure.name; }

class StartedWithoutStandardErrorTest : public ::testing::TestWithParam<StartFailure> {
protected:
    void SetUp() override
    {
        // Before the display, so that no server is started for nothing.
        SKIP_IF_LACKING("the test looks for the Windows build's message box", not_the_windows_build());
        ASSERT_FALSE(test_helper().empty())
            << "set TRIANGLE_WINDOWS_TEST_HELPER to the Windows build's windows_test_helper.exe";
        display = harness::make_display(GetParam().display);
        if (GetParam().display.without_opengl)
            SKIP_IF_LACKING("the case needs a display server without OpenGL",
                            display->lacks(harness::Capability::display_without_opengl));
    }

    // The helper's answer to a command about the box: its standard output, its lines ended in LF
    // (a Windows program's text output ends them in CRLF), or the failure.
    std::string ask_helper(const std::string &command)
    {
        harness::ProgramUnderTest helper(*display, harness::ProgramCommand{test_helper(), program.launcher}, {},
                                         {command, error_box_title}, harness::Streams::piped());
        const auto status = helper.process().wait_for_exit();
        if (!status || !status->exited || status->code != 0)
            return "windows_test_helper " + command + ": " + harness::describe(status) + ": " +
                   helper.process().standard_error();
        std::string output = helper.process().standard_output();
        output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
        return output;
    }

    // The program started through the helper with only HANDLES.
    std::unique_ptr<harness::ProgramUnderTest> start(const char *handles)
    {
        return std::make_unique<harness::ProgramUnderTest>(
            *display, harness::ProgramCommand{test_helper(), program.launcher}, GetParam().environment,
            std::vector<std::string>{"start", handles, program.program}, harness::Streams::piped());
    }

    std::unique_ptr<harness::Display> display;
};

TEST_P(StartedWithoutStandardErrorTest, ExitsWithMinusOneShowingItsLineInABoxOnlyWithoutStandardError)
{
    const StartFailure &failure = GetParam();
    const bool has_standard_error = std::string(failure.handles) == "error";
    const bool error_box = failure.has_message && !has_standard_error;
    std::string line;
    if (error_box) {
        // The line the same failure writes to standard error, when there is one.
        const auto written = start("error");
        ASSERT_TRUE(written->process().wait_for_exit())
            << "given standard error, the program did not end, as if a message box kept it";
        line = written->process().standard_error();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        ASSERT_FALSE(line.empty()) << "the failure wrote nothing to standard error";
    }

    const auto run = start(failure.handles);
    if (error_box) {
        const harness::WindowId box = display->wait_for_window(error_box_title);
        ASSERT_NE(box, 0u) << "no message box appeared; Wine's standard error: " << run->process().standard_error();
        EXPECT_EQ(ask_helper("read-box"), line);
        // The program's own window is gone before the box shows: the box stands alone.
        EXPECT_EQ(ask_helper("windows-beside-box"), std::string(error_box_title) + " (#32770)\n");
        // Return presses the box's one button, OK.
        display->focus_window(box);
        display->press_key(GLFW_KEY_ENTER);
        display->release_key(GLFW_KEY_ENTER);
    }
    // Where no box is due, one would keep the program from ending.
    const auto status = run->process().wait_for_exit();
    ASSERT_TRUE(status && status->exited)
        << harness::describe(status) << (error_box ? "" : ", as if a message box kept it");
    EXPECT_EQ(status->code, 255);
    EXPECT_EQ(run->process().standard_output(), "");
    if (failure.has_message && has_standard_error) {
        EXPECT_TRUE(
            std::regex_match(run->process().standard_error(),
                             std::regex(R"(triangle_rendering: cannot run on this OpenGL context \(version .*\): )"
                                        R"(missing [^\n]*\r?\n)")))
            << run->process().standard_error();
    }
}

// Without a display no box could show, so a glfwInit failure there would prove nothing; and under
// Wine it leaves a desktop process behind, to which the next test's windows would go for a while.
const EnvironmentChanges opengl_21 = {{"MESA_GL_VERSION_OVERRIDE", "2.1"}};
INSTANTIATE_TEST_SUITE_P(
    Start, StartedWithoutStandardErrorTest,
    ::testing::Values(StartFailure{"OpenGL21ContextWithNoHandle", {}, opengl_21, "none", true},
                      StartFailure{"OpenGL21ContextWithStandardOutputOnly", {}, opengl_21, "output", true},
                      StartFailure{"OpenGL21ContextWithStandardErrorOnly", {}, opengl_21, "error", true},
                      StartFailure{"DisplayWithoutOpenGLWithNoHandle", {true}, {}, "none", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
