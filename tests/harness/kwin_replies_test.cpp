// SPDX-License-Identifier: MIT
// kwin's list read from real answers of the harness's KWin script under kwin 6.3 (Debian 13), on
// the harness's two outputs of 2560 x 1600 pixels: just started, at scales 2 and 1.5; with two of
// the program's windows open, at 1.75 and 1; and with one moved to the second output, at 2 and 1.
#include <tuple>

#include <gtest/gtest.h>

#include "harness/kwin_replies.h"

#include "saved_reply.h"

namespace {

using Rectangle = std::tuple<double, double, double, double>;

Rectangle as_tuple(const harness::KwinRectangle &r) { return {r.x, r.y, r.width, r.height}; }

struct SavedWindow {
    Rectangle client;
    Rectangle frame;
    const char *output;
};

struct SavedList {
    const char *name;
    const char *file;
    // Each output's geometry and scale, in the order of their names.
    std::vector<std::pair<Rectangle, double>> outputs;
    std::vector<SavedWindow> windows;
};

std::ostream &operator<<(std::ostream &out, const SavedList &list) { return out << list.name; }

class KwinListTest : public ::testing::TestWithParam<SavedList> {};

// Breeze's frame lies around the content area: a border of a pixel, and its title bar above.
TEST_P(KwinListTest, HoldsEachOutputAndEachWindowsContentAreaAndFrameInTheLayout)
{
    const std::string json = saved_reply(GetParam().file);
    ASSERT_FALSE(json.empty()) << GetParam().file << " cannot be read";
    const harness::KwinLayout layout = harness::kwin_layout(json);

    ASSERT_EQ(layout.outputs.size(), 2u);
    const char *const names[] = {"X11-0", "X11-1"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(layout.outputs[i].name, names[i]);
        EXPECT_EQ(as_tuple(layout.outputs[i].geometry), GetParam().outputs[i].first);
        EXPECT_DOUBLE_EQ(layout.outputs[i].scale, GetParam().outputs[i].second);
    }

    ASSERT_EQ(layout.windows.size(), GetParam().windows.size());
    for (size_t i = 0; i < layout.windows.size(); ++i) {
        SCOPED_TRACE("window " + std::to_string(i));
        const harness::KwinWindow &found = layout.windows[i];
        const SavedWindow &wanted = GetParam().windows[i];
        // A UUID in braces, as KWin's scripting gives it.
        EXPECT_EQ(found.id.size(), 38u);
        EXPECT_EQ(found.id.front(), '{');
        EXPECT_EQ(found.title, "OpenGL Triangle Rendering");
        // GLFW sets no app_id unless the program asks for one.
        EXPECT_EQ(found.app_id, "");
        EXPECT_EQ(as_tuple(found.client), wanted.client);
        EXPECT_EQ(as_tuple(found.frame), wanted.frame);
        EXPECT_EQ(found.output, wanted.output);
        EXPECT_TRUE(found.visible);
    }
    if (layout.windows.size() == 2) {
        EXPECT_NE(layout.windows[0].id, layout.windows[1].id);
    }
}

// At 1.75 kwin keeps the layout's coordinates in fractions of a pixel: the program's 640 x 480
// content area is 1120 x 840 pixels from x 719.5, which kwin draws from a whole pixel.
const SavedList saved_lists[] = {
    {"JustStarted", "kwin_6.3_no_windows.json", {{{0, 0, 1280, 800}, 2}, {{1280, 0, 1707, 1067}, 1.5}}, {}},
    {"TwoWindowsAtAFractionalScale",
     "kwin_6.3_two_windows.json",
     {{{0, 0, 1463, 914}, 1.75}, {{1463, 0, 2560, 1600}, 1}},
     {{{411.14285714285717, 234.57142857142856, 640, 479.99999999999994},
       {410, 198, 642.2857142857142, 517.7142857142857},
       "X11-0"},
      {{441.14285714285717, 253.57142857142856, 640, 479.99999999999994},
       {440, 217, 642.2857142857142, 517.7142857142857},
       "X11-0"}}},
    {"MovedToTheSecondOutput",
     "kwin_6.3_moved_window.json",
     {{{0, 0, 1280, 800}, 2}, {{1280, 0, 2560, 1600}, 1}},
     {{{2240, 560, 640, 480}, {2239, 524, 642, 517}, "X11-1"}}},
};

INSTANTIATE_TEST_SUITE_P(Kwin6_3, KwinListTest, ::testing::ValuesIn(saved_lists),
                         [](const auto &info) { return std::string(info.param.name); });

// What the script answers when something went wrong is not a list: an error's text, a list of
// another shape.
TEST(KwinList, ThrowsOnAnswersOfAnotherKind)
{
    EXPECT_THROW(harness::kwin_layout("TypeError: Cannot read property 'name' of null"), std::runtime_error);
    EXPECT_THROW(harness::kwin_layout("null"), std::runtime_error);
    EXPECT_THROW(harness::kwin_layout(R"({"windows": []})"), std::runtime_error);
    EXPECT_THROW(harness::kwin_layout(R"({"windows": [{"id": "{1}", "title": "t", "app_id": "", "client": [0, 0, 640],
                                          "frame": [0, 0, 642, 517], "output": "X11-0", "visible": true}],
                                          "outputs": []})"),
                 std::runtime_error);
}

} // namespace
