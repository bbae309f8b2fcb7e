// SPDX-License-Identifier: MIT
// gnome-shell's replies read from real answers of gnome-shell 48.7 (Debian 13) under the harness's
// headless session, its first monitor at scale 2 and its second at 1.5, with two windows open: the
// program, started from a shell, and GNOME's Settings, which opened maximized. The D-Bus replies
// are saved as `gdbus call` prints them (GVariant's text form), the Eval answer as its JSON.
#include <tuple>

#include <gtest/gtest.h>

#include "harness/gnome_shell_replies.h"
#include "harness/private_session.h"

#include "saved_reply.h"

namespace {

// The saved reply, of the type; null when it cannot be read as one.
harness::Variant saved_variant(const std::string &file, const char *type)
{
    const std::string text = saved_reply(file);
    return harness::Variant(g_variant_parse(G_VARIANT_TYPE(type), text.c_str(), nullptr, nullptr, nullptr));
}

TEST(GnomeShellReplies, IntrospectListsEachWindowWithTheAppTheShellMatchedItTo)
{
    const harness::Variant reply = saved_variant("gnome_shell_48_windows.gvariant", "(a{ta{sv}})");
    ASSERT_TRUE(reply) << "the saved windows cannot be read";
    const std::vector<harness::ShellWindow> windows = harness::introspect_windows(reply.get());
    ASSERT_EQ(windows.size(), 2u);

    // No app_id: the shell could match the program to no desktop entry.
    const harness::ShellWindow &program = windows[0];
    EXPECT_EQ(program.id, 3114738145u);
    EXPECT_EQ(program.title, "OpenGL Triangle Rendering");
    EXPECT_EQ(program.app_id, "window:1");
    EXPECT_EQ(program.wm_class, "");
    EXPECT_EQ(std::make_pair(program.frame_width, program.frame_height), std::make_pair(640, 517));
    EXPECT_FALSE(program.focused);
    EXPECT_FALSE(program.hidden);

    const harness::ShellWindow &settings = windows[1];
    EXPECT_EQ(settings.id, 3114738146u);
    EXPECT_EQ(settings.title, "Settings");
    EXPECT_EQ(settings.app_id, "org.gnome.Settings.desktop");
    EXPECT_EQ(settings.wm_class, "org.gnome.Settings");
    EXPECT_TRUE(settings.focused);
}

// Each window's content area and frame: libdecor's title bar (37 pixels) above the program's
// 640 x 480, centred on the 960 x 688 work area below the top bar; Settings draws its own frame
// within its surface.
TEST(GnomeShellReplies, PlacementsGiveEachWindowsContentAreaAndFrameInTheLayout)
{
    const std::vector<harness::WindowPlacement> placements =
        harness::window_placements(saved_reply("gnome_shell_48_placements.json"));
    ASSERT_EQ(placements.size(), 2u);
    const harness::WindowPlacement &program = placements[1];
    EXPECT_EQ(program.id, 3114738145u);
    EXPECT_EQ(std::make_tuple(program.content.x, program.content.y, program.content.width, program.content.height),
              std::make_tuple(160, 155, 640, 480));
    EXPECT_EQ(std::make_tuple(program.frame.x, program.frame.y, program.frame.width, program.frame.height),
              std::make_tuple(160, 118, 640, 517));
    const harness::WindowPlacement &settings = placements[0];
    EXPECT_EQ(settings.id, 3114738146u);
    EXPECT_EQ(std::make_tuple(settings.content.x, settings.content.y, settings.content.width, settings.content.height),
              std::make_tuple(0, 32, 960, 688));
}

TEST(GnomeShellReplies, DisplayStateHasEachMonitorLaidOutAtItsScale)
{
    const harness::Variant reply = saved_variant("gnome_shell_48_display_state.gvariant",
                                                 "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})");
    ASSERT_TRUE(reply) << "the saved display state cannot be read";
    const harness::DisplayState state = harness::display_state(reply.get());
    EXPECT_EQ(state.serial, 2u);
    EXPECT_TRUE(state.logical_layout);
    ASSERT_EQ(state.monitors.size(), 2u);
    struct Wanted {
        const char *connector;
        int x;
        double scale;
        bool primary;
    };
    const Wanted wanted[] = {{"Meta-0", 0, 2, true}, {"Meta-1", 960, 1.5, false}};
    for (size_t i = 0; i < 2; ++i) {
        const harness::DisplayMonitor &monitor = state.monitors[i];
        SCOPED_TRACE(wanted[i].connector);
        EXPECT_EQ(monitor.connector, wanted[i].connector);
        EXPECT_EQ(monitor.mode, "1920x1440@60.000");
        EXPECT_EQ(std::make_pair(monitor.pixel_width, monitor.pixel_height), std::make_pair(1920, 1440));
        EXPECT_EQ(monitor.supported_scales.size(), 7u);
        EXPECT_TRUE(monitor.laid_out);
        EXPECT_EQ(std::make_pair(monitor.x, monitor.y), std::make_pair(wanted[i].x, 0));
        EXPECT_DOUBLE_EQ(monitor.scale, wanted[i].scale);
        EXPECT_EQ(monitor.primary, wanted[i].primary);
    }
}

// What the shell answers when something went wrong: Eval's error, D-Bus replies of another call.
TEST(GnomeShellReplies, ThrowOnRepliesOfAnotherKind)
{
    EXPECT_THROW(harness::window_placements("ReferenceError: St is not defined"), std::runtime_error);
    EXPECT_THROW(harness::window_placements(R"({"id": "1"})"), std::runtime_error);
    EXPECT_THROW(harness::window_placements(R"([{"id": "1", "content": [0, 0, 640], "frame": [0, 0, 640, 517]}])"),
                 std::runtime_error);
    const harness::Variant state = saved_variant("gnome_shell_48_display_state.gvariant",
                                                 "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})");
    ASSERT_TRUE(state);
    EXPECT_THROW(harness::introspect_windows(state.get()), std::runtime_error);
    const harness::Variant windows = saved_variant("gnome_shell_48_windows.gvariant", "(a{ta{sv}})");
    ASSERT_TRUE(windows);
    EXPECT_THROW(harness::display_state(windows.get()), std::runtime_error);
}

} // namespace
