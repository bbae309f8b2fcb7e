// SPDX-License-Identifier: MIT
// Checks of the scene's picture, pixel by pixel.
#include "harness/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <png.h>

namespace harness {

namespace {

bool near(const Rgb &pixel, double red, double green, double blue)
{
    const auto close = [](int actual, double wanted) { return std::abs(actual - wanted * 255.0) <= 1.0; };
    return close(pixel.red, red) && close(pixel.green, green) && close(pixel.blue, blue);
}

std::string describe(const Rgb &pixel)
{
    std::ostringstream out;
    out << "(" << pixel.red << ", " << pixel.green << ", " << pixel.blue << ")";
    return out.str();
}

// Collects the first few differences and counts all of them.
class Differences {
public:
    void add(int x, int y, const std::string &what)
    {
        if (count_++ < 5)
            text_ << "  at (" << x << ", " << y << ") from the lower left: " << what << "\n";
    }
    std::string text() const
    {
        if (count_ == 0)
            return {};
        return std::to_string(count_) + " pixels differ, among them:\n" + text_.str();
    }

private:
    int count_ = 0;
    std::ostringstream text_;
};

std::string size_difference(const Picture &picture, int scale)
{
    if (picture.width >= viewport_width * scale && picture.height >= viewport_height * scale)
        return {};
    return "picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
           ", smaller than the viewport";
}

// The rectangle's corners in window pixels: the middle half of the viewport.
struct Rectangle {
    double left, right, bottom, top;
};

Rectangle rectangle(int scale)
{
    return {viewport_width * scale * 0.25, viewport_width * scale * 0.75, viewport_height * scale * 0.25,
            viewport_height * scale * 0.75};
}

struct Segment {
    double x0, y0, x1, y1;
};

// Four sides and the shared diagonal, bottom right to top left.
std::vector<Segment> outline(int scale)
{
    const auto [left, right, bottom, top] = rectangle(scale);
    return {
        {right, top, right, bottom}, {right, bottom, left, bottom}, {left, bottom, left, top},
        {left, top, right, top},     {right, bottom, left, top},
    };
}

double distance_to(const Segment &s, double x, double y)
{
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

} // namespace

bool is_teal(const Rgb &pixel) { return near(pixel, 0.2, 0.3, 0.3); }
bool is_orange(const Rgb &pixel) { return near(pixel, 1.0, 0.5, 0.2); }

std::string filled_scene_differences(const Picture &picture, int scale)
{
    if (std::string size = size_difference(picture, scale); !size.empty())
        return size;
    const auto [left, right, bottom, top] = rectangle(scale);
    Differences differences;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const bool inside = x >= left && x < right && y >= bottom && y < top;
            const Rgb &pixel = picture.at_gl(x, y);
            if (inside ? !is_orange(pixel) : !is_teal(pixel))
                differences.add(x, y, describe(pixel) + (inside ? ", not orange" : ", not teal"));
        }
    }
    return differences.text();
}

std::string wireframe_scene_differences(const Picture &picture, int scale)
{
    if (std::string size = size_difference(picture, scale); !size.empty())
        return size;
    const std::vector<Segment> lines = outline(scale);
    Differences differences;

    // Away from the lines, everything is teal; near them, a pixel is one colour or the other.
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            double distance = INFINITY;
            for (const Segment &segment : lines)
                distance = std::min(distance, distance_to(segment, x + 0.5, y + 0.5));
            const Rgb &pixel = picture.at_gl(x, y);
            if (distance > 2.0 ? !is_teal(pixel) : !is_teal(pixel) && !is_orange(pixel))
                differences.add(x, y, describe(pixel) + (distance > 2.0 ? ", not teal" : ", neither colour"));
        }
    }

    // Every line is drawn along its whole length, without gaps.
    for (const Segment &segment : lines) {
        const double length = std::hypot(segment.x1 - segment.x0, segment.y1 - segment.y0);
        for (double along = 1.0; along < length - 1.0; along += 2.0) {
            const int cx = static_cast<int>(segment.x0 + (segment.x1 - segment.x0) * along / length);
            const int cy = static_cast<int>(segment.y0 + (segment.y1 - segment.y0) * along / length);
            bool drawn = false;
            for (int y = cy - 1; y <= cy + 1 && !drawn; ++y)
                for (int x = cx - 1; x <= cx + 1 && !drawn; ++x)
                    drawn = is_orange(picture.at_gl(x, y));
            if (!drawn)
                differences.add(cx, cy, "no orange line near here");
        }
    }
    return differences.text();
}

void save_png(const Picture &picture, const std::string &path)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start a PNG");
    }
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb &pixel = picture.at(x, y);
            row[x * 3 + 0] = static_cast<png_byte>(pixel.red);
            row[x * 3 + 1] = static_cast<png_byte>(pixel.green);
            row[x * 3 + 2] = static_cast<png_byte>(pixel.blue);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

} // namespace harness
