// SPDX-License-Identifier: MIT
// The real executable under valgrind's memcheck through start-up, filled and wireframe frames and
// Escape: no invalid access, no use of uninitialised memory, nothing definitely lost.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "harness/x_harness.h"

namespace {

using namespace std::chrono_literals;

constexpr int memcheck_found_errors = 99;

TEST(Memcheck, StartUpFramesAndEscapeAreClean)
{
    harness::XServer server;
    harness::ProgramUnderTest run(server, VALGRIND_PATH, {{"LD_PRELOAD", KEEP_LIBRARIES_LOADED_PATH}},
                                  {"--error-exitcode=" + std::to_string(memcheck_found_errors), "--leak-check=full",
                                   "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--num-callers=40",
                                   std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, TRIANGLE_RENDERING_PATH});
    Display *display = server.connection();

    // Everything is many times slower under valgrind; the bounds add up to less than the test's
    // own time limit.
    const harness::XWindow window = harness::wait_for_window(display, harness::program_title, 120s);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    harness::focus_window(display, window);
    EXPECT_EQ(harness::wait_for_scene(display, window, harness::Scene::filled, 60s).differences, "");
    harness::press_key(display, XK_p);
    EXPECT_EQ(harness::wait_for_scene(display, window, harness::Scene::wireframe, 60s).differences, "");
    harness::press_key(display, XK_Escape);

    const auto status = run.process().wait_for_exit(60s);
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0) << run.process().standard_error();
}

} // namespace
