// SPDX-License-Identifier: MIT
// The real executable under valgrind's memcheck through start-up, filled and wireframe frames and
// Escape: no invalid access, no use of uninitialised memory, nothing definitely lost.
#include <gtest/gtest.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/display.h"
#include "harness/program.h"
#include "harness/window.h"

namespace {

using namespace std::chrono_literals;

constexpr int memcheck_found_errors = 99;

TEST(Memcheck, StartUpFramesAndEscapeAreClean)
{
    const auto display = harness::make_display();
    const harness::ProgramCommand memcheck{harness::built_file(TRIANGLE_RENDERING_PATH),
                                           {VALGRIND_PATH, "--error-exitcode=" + std::to_string(memcheck_found_errors),
                                            "--leak-check=full", "--show-leak-kinds=definite",
                                            "--errors-for-leak-kinds=definite", "--num-callers=40",
                                            std::string("--suppressions=") + VALGRIND_SUPPRESSIONS}};
    harness::ProgramUnderTest run(*display, memcheck,
                                  {{"LD_PRELOAD", harness::built_file(KEEP_LIBRARIES_LOADED_PATH)}});

    // Everything is many times slower under valgrind; the bounds add up to less than the test's
    // own time limit.
    const harness::WindowId window = display->wait_for_window(harness::program_title, 120s);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    display->focus_window(window);
    EXPECT_EQ(harness::wait_for_scene(*display, window, harness::Scene::filled, 60s).differences, "");
    display->press_key(GLFW_KEY_P);
    EXPECT_EQ(harness::wait_for_scene(*display, window, harness::Scene::wireframe, 60s).differences, "");
    display->press_key(GLFW_KEY_ESCAPE);

    const auto status = run.process().wait_for_exit(60s);
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0) << run.process().standard_error();
}

} // namespace
