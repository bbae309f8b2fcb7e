// SPDX-License-Identifier: MIT
// Pictures read back from a window or a framebuffer, and the checks of what the scene must show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/window_appearance.h"

namespace harness {

struct Rgb {
    int red, green, blue;
};

// Row 0 is the top row, as X returns it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    bool empty() const { return pixels.empty(); }
    const Rgb &at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Counted from the lower-left corner, as OpenGL counts.
    const Rgb &at_gl(int x, int y) const { return at(x, height - 1 - y); }
};

// The clear colour and the fragment colour in 8 bits; the driver may round a half either way.
bool is_teal(const Rgb &pixel);
bool is_orange(const Rgb &pixel);

// What a compositor may make of a settled picture, by its own doing.
struct Allowance {
    // A content area a pixel or two smaller than the viewport: the part of the scene it shows.
    bool cut = false;
    // The window's outermost rows and columns mixed with what lies beneath it, by a compositor
    // that samples the window's buffer between its pixels: not judged.
    bool mixed_border = false;
};

// Empty when the picture is exactly the filled rectangle, the middle half of the viewport each way,
// on teal; otherwise a description of the first differences and of where the pixels not teal lie
// against where the rectangle's should. The viewport stays the window's first content area
// (window_width x window_height) at the lower-left corner whatever the window's size, in pixels at
// the scale (rounded to whole pixels). Only a pixel that an edge of the rectangle cuts through (at
// a scale that puts the edge between pixel boundaries) may be either colour.
std::string filled_scene_differences(const Picture &picture, double scale = 1, Allowance allowance = {});

// As filled_scene_differences, for the scene drawn window_width x window_height and shown `scale`
// times that size by a compositor that smooths what it scales up: a pixel within one drawn pixel of
// an edge of the rectangle may be any mix of the two colours, and one as near the window's border,
// anything (smoothed with what lies beneath the window).
std::string scaled_up_scene_differences(const Picture &picture, double scale);

// Empty when the picture shows the outlines of both triangles in orange (the four sides and
// the bottom-right to top-left diagonal), each line one pixel wide, and teal everywhere else;
// otherwise as above. Only a pixel whose centre lies within half a pixel of a line may be orange.
std::string wireframe_scene_differences(const Picture &picture, double scale = 1);

// Writes an 8-bit RGB PNG; throws on failure.
void save_png(const Picture &picture, const std::string &path);
// Reads a PNG of any format libpng reads, as 8-bit RGB (alpha dropped, on black); throws on failure.
Picture load_png(const std::string &path);

} // namespace harness
