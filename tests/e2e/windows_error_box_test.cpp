// SPDX-License-Identifier: MIT
// The Windows build started as Explorer starts it, with no standard handles: the start-up
// failure that has a message shows it in a message box, and the silent ones stay silent.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "harness/x_harness.h"

namespace {

using harness::EnvironmentChanges;

const harness::ProgramCommand program = harness::program_command(TRIANGLE_RENDERING_PATH);

// The message box's title: the program's name, as the message begins.
constexpr const char *error_box_title = "triangle_rendering";

struct StartFailure {
    const char *name;
    std::vector<std::string> xvfb_args;
    EnvironmentChanges environment;
    bool error_box; // whether a message box says why
};

std::ostream &operator<<(std::ostream &out, const StartFailure &failure) { return out << failure.name; }

class WithoutStandardHandlesTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(WithoutStandardHandlesTest, ExitsWithMinusOneShowingAMessageBoxOnlyForAMissingEntryPoint)
{
    if (program.launcher.empty())
        GTEST_SKIP() << "the message box is the Windows build's: set TRIANGLE_RENDERING_PROGRAM to the .exe and "
                        "TRIANGLE_RENDERING_LAUNCHER to wine";
    const StartFailure &failure = GetParam();
    harness::XServer server(failure.xvfb_args);
    // Wine's start gives the program it starts no standard handles; /wait hands on its status.
    harness::ProgramUnderTest run(server, harness::ProgramCommand{program.launcher, "start"}, failure.environment,
                                  {"/wait", "/unix", program.program});

    if (failure.error_box) {
        const harness::XWindow box = harness::wait_for_window(server.connection(), error_box_title);
        ASSERT_NE(box, 0u) << "no message box appeared; Wine's standard error: " << run.process().standard_error();
        // Return presses the box's one button, OK.
        harness::focus_window(server.connection(), box);
        harness::press_key(server.connection(), XK_Return);
        harness::release_key(server.connection(), XK_Return);
    }
    // Where no box is due, one would keep the program from ending.
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Start, WithoutStandardHandlesTest,
    ::testing::Values(StartFailure{"OpenGL21Context", {}, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}}, true},
                      StartFailure{"DisplayWithoutGlx", {"-extension", "GLX"}, {}, false},
                      StartFailure{"NoDisplay", {}, {{"DISPLAY", std::nullopt}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
