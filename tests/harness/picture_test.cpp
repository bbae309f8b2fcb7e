// SPDX-License-Identifier: MIT
// The judges of the scene, on pictures drawn here as the rasteriser draws them, exactly and a pixel
// off; and pictures written as PNG and read back, as the headless runner writes them and grim
// hands them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "harness/picture.h"
#include "harness/process.h"
#include "harness/window.h"

namespace {

using harness::Scene;

const harness::Rgb teal = {51, 77, 77};
const harness::Rgb orange = {255, 128, 51};

// A rectangle in window pixels from the lower left.
struct Box {
    double left, right, bottom, top;
};

// The viewport's size in pixels at a scale, as the program rounds it.
std::pair<int, int> viewport_at(double scale)
{
    return {static_cast<int>(std::lround(640 * scale)), static_cast<int>(std::lround(480 * scale))};
}

// The rectangle the program draws: the middle half of the viewport.
Box middle_half(std::pair<int, int> viewport)
{
    return {viewport.first * 0.25, viewport.first * 0.75, viewport.second * 0.25, viewport.second * 0.75};
}

void paint(harness::Picture &picture, int x, int y, const harness::Rgb &colour)
{
    if (x >= 0 && x < picture.width && y >= 0 && y < picture.height)
        picture.pixels[static_cast<size_t>(picture.height - 1 - y) * picture.width + x] = colour;
}

// One pixel wide, as llvmpipe draws a line: in each column (each row, for a line more upright than
// not) whose centre the line spans, the pixel that the line passes through, or, where it runs along
// a boundary between pixels, the one below (left of) it.
void draw_line(harness::Picture &picture, double x0, double y0, double x1, double y1)
{
    const bool along_x = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const double from = std::min(along_x ? x0 : y0, along_x ? x1 : y1);
    const double to = std::max(along_x ? x0 : y0, along_x ? x1 : y1);
    for (int step = static_cast<int>(std::floor(from)); step <= to; ++step) {
        const double centre = step + 0.5;
        if (centre < from || centre > to)
            continue;
        const double across =
            along_x ? y0 + (centre - x0) * (y1 - y0) / (x1 - x0) : x0 + (centre - y0) * (x1 - x0) / (y1 - y0);
        const int pixel = static_cast<int>(std::ceil(across)) - 1;
        if (along_x)
            paint(picture, step, pixel, orange);
        else
            paint(picture, pixel, step, orange);
    }
}

// A teal picture of the size with the rectangle on it, as the rasteriser draws it: filled, every
// pixel whose centre lies inside; as a wireframe, the four sides and the bottom-right to top-left
// diagonal.
harness::Picture drawn(Scene scene, std::pair<int, int> size, const Box &box)
{
    harness::Picture picture;
    picture.width = size.first;
    picture.height = size.second;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, teal);
    const auto [left, right, bottom, top] = box;
    if (scene == Scene::filled) {
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (x + 0.5 >= left && x + 0.5 < right && y + 0.5 >= bottom && y + 0.5 < top)
                    paint(picture, x, y, orange);
    } else {
        draw_line(picture, right, top, right, bottom);
        draw_line(picture, right, bottom, left, bottom);
        draw_line(picture, left, bottom, left, top);
        draw_line(picture, left, top, right, top);
        draw_line(picture, right, bottom, left, top);
    }
    return picture;
}

// The pixels a span from low to high gives, as the judges name them ("160..479"): filled, those
// whose centres are inside; outlined, those its ends' lines pass through, below or left of a
// boundary.
std::string pixels_of(Scene scene, double low, double high)
{
    const int first =
        scene == Scene::filled ? static_cast<int>(std::ceil(low - 0.5)) : static_cast<int>(std::ceil(low)) - 1;
    const int last = static_cast<int>(std::ceil(scene == Scene::filled ? high - 0.5 : high)) - 1;
    return std::to_string(first) + ".." + std::to_string(last);
}

std::string where_drawn(Scene scene, const Box &box)
{
    return "x " + pixels_of(scene, box.left, box.right) + ", y " + pixels_of(scene, box.bottom, box.top);
}

// A scene and its name in a test's name.
struct Judged {
    const char *name;
    Scene scene;
};

std::ostream &operator<<(std::ostream &out, const Judged &judged) { return out << judged.name; }

const Judged scenes[] = {{"Filled", Scene::filled}, {"Wireframe", Scene::wireframe}};
const double scales[] = {1, 1.5, 2};

// The scene and scale in a test's name: Filled_Scale1_5.
std::string case_name(const Judged &judged, double scale)
{
    std::string number = std::to_string(scale);
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.')
        number.pop_back();
    std::replace(number.begin(), number.end(), '.', '_');
    return std::string(judged.name) + "_Scale" + number;
}

class ExactSceneTest : public ::testing::TestWithParam<std::tuple<Judged, double>> {};

TEST_P(ExactSceneTest, Passes)
{
    const auto [judged, scale] = GetParam();
    const Scene scene = judged.scene;
    const auto viewport = viewport_at(scale);
    EXPECT_EQ(harness::scene_differences(drawn(scene, viewport, middle_half(viewport)), scene, scale), "");
}

INSTANTIATE_TEST_SUITE_P(Judges, ExactSceneTest,
                         ::testing::Combine(::testing::ValuesIn(scenes), ::testing::ValuesIn(scales)),
                         [](const auto &info) { return case_name(std::get<0>(info.param), std::get<1>(info.param)); });

// The rectangle drawn a pixel off: its sides moved by a pixel, or the viewport whose middle half
// it is a pixel wider or narrower, taller or shorter.
struct OnePixelOff {
    const char *name;
    Box moved; // pixels added to each side
    std::pair<int, int> viewport_grown;
};

std::ostream &operator<<(std::ostream &out, const OnePixelOff &off) { return out << off.name; }

const OnePixelOff one_pixel_off[] = {
    {"MovedLeft", {-1, -1, 0, 0}, {0, 0}},    {"MovedRight", {1, 1, 0, 0}, {0, 0}},
    {"MovedUp", {0, 0, 1, 1}, {0, 0}},        {"MovedDown", {0, 0, -1, -1}, {0, 0}},
    {"Wider", {0, 1, 0, 0}, {0, 0}},          {"Narrower", {0, -1, 0, 0}, {0, 0}},
    {"Taller", {0, 0, 0, 1}, {0, 0}},         {"Shorter", {0, 0, 0, -1}, {0, 0}},
    {"ViewportWider", {0, 0, 0, 0}, {1, 0}},  {"ViewportNarrower", {0, 0, 0, 0}, {-1, 0}},
    {"ViewportTaller", {0, 0, 0, 0}, {0, 1}}, {"ViewportShorter", {0, 0, 0, 0}, {0, -1}},
};

class OnePixelOffSceneTest : public ::testing::TestWithParam<std::tuple<Judged, double, OnePixelOff>> {};

TEST_P(OnePixelOffSceneTest, FailsAndSaysWhereItIsDrawn)
{
    const auto [judged, scale, off] = GetParam();
    const Scene scene = judged.scene;
    const auto viewport = viewport_at(scale);
    const Box box =
        middle_half({viewport.first + off.viewport_grown.first, viewport.second + off.viewport_grown.second});
    const Box misdrawn = {box.left + off.moved.left, box.right + off.moved.right, box.bottom + off.moved.bottom,
                          box.top + off.moved.top};

    const std::string differences = harness::scene_differences(drawn(scene, viewport, misdrawn), scene, scale);
    EXPECT_NE(differences.find("the pixels not teal lie at " + where_drawn(scene, misdrawn) + ";"), std::string::npos)
        << differences;
}

INSTANTIATE_TEST_SUITE_P(Judges, OnePixelOffSceneTest,
                         ::testing::Combine(::testing::ValuesIn(scenes), ::testing::ValuesIn(scales),
                                            ::testing::ValuesIn(one_pixel_off)),
                         [](const auto &info) {
                             return case_name(std::get<0>(info.param), std::get<1>(info.param)) + "_" +
                                    std::get<2>(info.param).name;
                         });

// Whether an end of the span from low to high passes through the pixel, and whether the pixel
// reaches into the span at all.
bool cut(int pixel, double low, double high)
{
    return (low > pixel && low < pixel + 1) || (high > pixel && high < pixel + 1);
}
bool reaches(int pixel, double low, double high) { return pixel + 1 > low && pixel < high; }

// At a scale that puts the edges inside pixels (at 1.33, the viewport 851 x 638 pixels and the
// rectangle's left edge at x 212.75), each pixel an edge cuts through may be either colour, and
// none other may.
TEST(FilledJudge, PixelsAnEdgeCutsThroughMayBeEitherColourAndNoOther)
{
    const double scale = 1.33;
    const auto viewport = viewport_at(scale);
    const Box box = middle_half(viewport);
    for (const auto &[colour, name] : {std::make_pair(teal, "teal"), std::make_pair(orange, "orange")}) {
        harness::Picture picture = drawn(Scene::filled, viewport, box);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if ((cut(x, box.left, box.right) && reaches(y, box.bottom, box.top)) ||
                    (cut(y, box.bottom, box.top) && reaches(x, box.left, box.right)))
                    paint(picture, x, y, colour);
        EXPECT_EQ(harness::filled_scene_differences(picture, scale), "") << "the cut pixels " << name;
    }

    harness::Picture blended = drawn(Scene::filled, viewport, box);
    paint(blended, 212, 300, {153, 102, 64});
    const std::string blend_differences = harness::filled_scene_differences(blended, scale);
    EXPECT_NE(blend_differences.find("at (212, 300) from the lower left: (153, 102, 64), neither colour"),
              std::string::npos)
        << blend_differences;

    harness::Picture uncut = drawn(Scene::filled, viewport, box);
    paint(uncut, 213, 300, teal);
    const std::string uncut_differences = harness::filled_scene_differences(uncut, scale);
    EXPECT_NE(uncut_differences.find("at (213, 300) from the lower left: (51, 77, 77), not orange"), std::string::npos)
        << uncut_differences;
}

// The picture a compositor shows of a frame drawn at the window's first size on an output of the
// scale: each pixel sampled between the drawn pixels around its centre, as a linear filter does.
harness::Picture scaled_up(const harness::Picture &drawn_picture, double scale)
{
    harness::Picture shown;
    std::tie(shown.width, shown.height) = viewport_at(scale);
    shown.pixels.resize(static_cast<size_t>(shown.width) * shown.height);
    const auto sample = [&](int x, int y) {
        const double u = std::clamp((x + 0.5) / scale - 0.5, 0.0, drawn_picture.width - 1.0);
        const double v = std::clamp((y + 0.5) / scale - 0.5, 0.0, drawn_picture.height - 1.0);
        const int x0 = static_cast<int>(u);
        const int y0 = static_cast<int>(v);
        const int x1 = std::min(x0 + 1, drawn_picture.width - 1);
        const int y1 = std::min(y0 + 1, drawn_picture.height - 1);
        const double fx = u - x0;
        const double fy = v - y0;
        const auto mix = [&](int harness::Rgb::*channel) {
            const auto at = [&](int px, int py) { return static_cast<double>(drawn_picture.at_gl(px, py).*channel); };
            const double low = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
            const double high = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
            return static_cast<int>(std::lround(low * (1 - fy) + high * fy));
        };
        return harness::Rgb{mix(&harness::Rgb::red), mix(&harness::Rgb::green), mix(&harness::Rgb::blue)};
    };
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            paint(shown, x, y, sample(x, y));
    return shown;
}

class ScaledUpSceneTest : public ::testing::TestWithParam<double> {};

// The first frame drawn at 640 x 480 and scaled up passes, smoothed as it is; drawn three pixels
// off, or with the viewport already at the output's pixels (only its lower left in the buffer), it
// fails.
TEST_P(ScaledUpSceneTest, PassesTheFirstSizesSceneSmoothedAndFailsOneDrawnElsewhere)
{
    const double scale = GetParam();
    const std::pair<int, int> first_size(640, 480);
    const Box box = middle_half(first_size);
    EXPECT_EQ(harness::scaled_up_scene_differences(scaled_up(drawn(Scene::filled, first_size, box), scale), scale), "");

    const Box moved = {box.left + 3, box.right + 3, box.bottom, box.top};
    EXPECT_NE(harness::scaled_up_scene_differences(scaled_up(drawn(Scene::filled, first_size, moved), scale), scale),
              "")
        << "the rectangle three drawn pixels to the right";
    const Box at_output_viewport = middle_half(viewport_at(scale));
    EXPECT_NE(harness::scaled_up_scene_differences(
                  scaled_up(drawn(Scene::filled, first_size, at_output_viewport), scale), scale),
              "")
        << "the viewport at the output's pixels in the first buffer";
}

INSTANTIATE_TEST_SUITE_P(Judges, ScaledUpSceneTest, ::testing::Values(1.25, 1.5, 1.75, 2),
                         [](const auto &info) { return case_name(scenes[0], info.param); });

// Saves a small picture to a temporary folder and loads it again to compare size and colours, then
// checks that loading a file with nothing in it throws.
TEST(Png, ReadsBackWhatWasWrittenPixelForPixel)
{
    harness::Picture picture;
    picture.width = 3;
    picture.height = 2;
    // Six pixels for 3 x 2, all different, so swapped rows or columns show up as a mismatch.
    picture.pixels = {{255, 128, 51}, {51, 77, 77}, {0, 0, 0}, {1, 2, 3}, {255, 255, 255}, {200, 100, 0}};
    const harness::TempDir files;
    const std::string path = files.path() + "/picture.png";
    harness::save_png(picture, path);

    const harness::Picture read = harness::load_png(path);
    // Stops the test on a wrong size, since the loop would otherwise index pixels that the loaded
    // picture may not have.
    ASSERT_EQ(std::make_pair(read.width, read.height), std::make_pair(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const harness::Rgb &a = picture.at(x, y);
            const harness::Rgb &b = read.at(x, y);
            EXPECT_EQ(std::make_tuple(a.red, a.green, a.blue), std::make_tuple(b.red, b.green, b.blue))
                << "at (" << x << ", " << y << ")";
        }
}

TEST(Png, ThrowsOnWhatIsNoPng) { EXPECT_ANY_THROW(harness::load_png("/dev/null")); }

} // namespace
