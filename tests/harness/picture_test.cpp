// SPDX-License-Identifier: MIT
// Pictures written as PNG and read back, as the headless runner writes them and grim hands them.
#include <gtest/gtest.h>

#include "harness/picture.h"
#include "harness/process.h"

namespace {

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
