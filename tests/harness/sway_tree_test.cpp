// SPDX-License-Identifier: MIT
// sway's tree read from real `swaymsg -t get_tree -r` outputs of the harness's headless sway, one
// floating window open: sway 1.7 (Debian 12) with Mesa's es2gears_wayland, sway 1.10 (Debian 13)
// with the program.

#include <gtest/gtest.h>

#include "harness/sway_tree.h"

#include "saved_reply.h"

namespace {

struct SavedTree {
    const char *name;
    const char *file;
    harness::CompositorWindow window;
};

std::ostream &operator<<(std::ostream &out, const SavedTree &tree) { return out << tree.name; }

class SwayTreeTest : public ::testing::TestWithParam<SavedTree> {};

TEST_P(SwayTreeTest, HoldsTheOneWindowWithItsContentAreaInTheLayout)
{
    const std::string tree = saved_reply(GetParam().file);
    ASSERT_FALSE(tree.empty()) << GetParam().file << " cannot be read";
    const std::vector<harness::CompositorWindow> windows = harness::sway_tree_windows(tree);
    ASSERT_EQ(windows.size(), 1u);
    const harness::CompositorWindow &found = windows.front();
    const harness::CompositorWindow &wanted = GetParam().window;
    EXPECT_EQ(found.id, wanted.id);
    EXPECT_EQ(found.title, wanted.title);
    EXPECT_EQ(found.app_id, wanted.app_id);
    EXPECT_EQ(std::make_pair(found.x, found.y), std::make_pair(wanted.x, wanted.y));
    EXPECT_EQ(std::make_pair(found.width, found.height), std::make_pair(wanted.width, wanted.height));
    EXPECT_EQ(found.visible, wanted.visible);
}

// Centred on the 1024 x 768 output; GLFW sets no app_id, and sway says null.
INSTANTIATE_TEST_SUITE_P(
    Sway, SwayTreeTest,
    ::testing::Values(
        SavedTree{"Sway1_7", "sway_1.7_tree.json", {7, "es2gears", "es2gears", 362, 234, 300, 300, true}},
        SavedTree{"Sway1_10", "sway_1.10_tree.json", {7, "OpenGL Triangle Rendering", "", 192, 144, 640, 480, true}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SwayTree, ThrowsOnWhatIsNoJson) { EXPECT_ANY_THROW(harness::sway_tree_windows("swaymsg: unable to connect")); }

} // namespace
