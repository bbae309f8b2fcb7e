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
                                   "--suppressions=" VALGRIND_SUPPRESSIONS, TRIANGLE_RENDERING_PATH});
    Display *display = server.connection();

    // Everything is many times slower under valgrind.
    const harness::XWindow window = harness::wait_for_window(display, "OpenGL Triangle Rendering", 180s);
    ASSERT_NE(window, 0u) << run.process().standard_error();
    harness::focus_window(display, window);
    EXPECT_EQ(harness::wait_for_scene(display, window, harness::Scene::filled, 120s), "");
    harness::press_key(display, XK_p);
    EXPECT_EQ(harness::wait_for_scene(display, window, harness::Scene::wireframe, 120s), "");
    harness::press_key(display, XK_Escape);

    const auto status = run.process().wait_for_exit(180s);
    ASSERT_TRUE(status && status->exited) << harness::describe(status);
    EXPECT_EQ(status->code, 0) << run.process().standard_error();
}

} // namespace
