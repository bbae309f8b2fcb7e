// SPDX-License-Identifier: MIT
// The Windows build started as Explorer starts it, with no standard handles: the start-up
// failure that has a message shows it in a message box, and the silent ones stay silent.
#include <optional>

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

struct StartFailure {
    const char *name;
    harness::DisplayOptions display;
    EnvironmentChanges environment;
    bool error_box; // whether a message box says why
};

std::ostream &operator<<(std::ostream &out, const StartFailure &failure) { return out << failure.name; }

class WithoutStandardHandlesTest : public ::testing::TestWithParam<StartFailure> {
protected:
    void SetUp() override
    {
        // Before the display, so that no server is started for nothing.
        SKIP_IF_LACKING("the test looks for the Windows build's message box", not_the_windows_build());
        display = harness::make_display(GetParam().display);
        if (GetParam().display.without_opengl)
            SKIP_IF_LACKING("the case needs a display server without OpenGL",
                            display->lacks(harness::Capability::display_without_opengl));
    }

    std::unique_ptr<harness::Display> display;
};

TEST_P(WithoutStandardHandlesTest, ExitsWithMinusOneShowingAMessageBoxOnlyForAMissingEntryPoint)
{
    const StartFailure &failure = GetParam();
    // Wine's start gives the program it starts no standard handles; /wait hands on its status.
    harness::ProgramCommand started = program;
    started.launcher.insert(started.launcher.end(), {"start", "/wait", "/unix"});
    harness::ProgramUnderTest run(*display, started, failure.environment);

    if (failure.error_box) {
        const harness::WindowId box = display->wait_for_window(error_box_title);
        ASSERT_NE(box, 0u) << "no message box appeared; Wine's standard error: " << run.process().standard_error();
        // Return presses the box's one button, OK.
        display->focus_window(box);
        display->press_key(GLFW_KEY_ENTER);
        display->release_key(GLFW_KEY_ENTER);
    }
    // Where no box is due, one would keep the program from ending.
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 255);
}

// Without a display no box could show, so a glfwInit failure there would prove nothing; and under
// Wine it leaves a desktop process behind, to which the next test's windows would go for a while.
INSTANTIATE_TEST_SUITE_P(
    Start, WithoutStandardHandlesTest,
    ::testing::Values(StartFailure{"OpenGL21Context", {}, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}}, true},
                      StartFailure{"DisplayWithoutOpenGL", {true}, {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
