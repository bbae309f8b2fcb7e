// SPDX-License-Identifier: MIT
// scripts/run on a desktop, as DISPLAY tells it there is one (here a private Xvfb): it builds the
// current source, into a folder that starts empty, and opens the program's window, which closes
// through its frame as any window does.
#include <filesystem>

#include <gtest/gtest.h>

#include "harness/display.h"
#include "harness/program.h"
#include "harness/window.h"

namespace {

TEST(RunScript, OnADisplayBuildsTheCurrentSourceAndOpensTheWindow)
{
    // Nothing left from an earlier run: a run that builds nothing finds no program.
    const std::string build = harness::built_file(RUN_BUILD_DIR);
    std::filesystem::remove_all(build);
    const auto display = harness::make_display();
    ASSERT_TRUE(display->program_environment().count("DISPLAY")) << display->name() << " sets no DISPLAY";

    harness::ProgramUnderTest run(*display, {RUN_SCRIPT}, {{"TRIANGLE_RUN_BUILD_DIR", build}}, {},
                                  harness::Streams::piped());
    // The build comes first; a script that ends without a window has failed.
    harness::WindowId window = 0;
    harness::wait_until(
        [&] {
            window = display->wait_for_window(window_title, std::chrono::seconds(1));
            return window != 0 || !run.process().running();
        },
        std::chrono::minutes(8));
    ASSERT_NE(window, 0u) << "no window; the script " << (run.process().running() ? "still runs" : "ended") << ":\n"
                          << run.process().standard_output() << run.process().standard_error();
    EXPECT_EQ(harness::wait_for_scene(*display, window, harness::Scene::filled).differences, "");

    display->request_close(window);
    const auto status = run.process().wait_for_exit();
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0) << run.process().standard_error();
    EXPECT_TRUE(std::filesystem::exists(build + "/src/triangle_rendering"));
}

} // namespace
