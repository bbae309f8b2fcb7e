// SPDX-License-Identifier: MIT
// Checks of the scene's picture, pixel by pixel.
#include "harness/picture.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <png.h>

namespace harness {

namespace {

// Works out from the viewport size and the scale where the scene's rectangle and lines must lie,
// then compares a picture with that, pixel by pixel. Both scene checks first turn away a picture
// smaller than the viewport, then visit every pixel in lower-left coordinates, decide from
// geometry which colours it may have, and record mismatches in a Differences object whose empty
// text means that the picture matches. Colours match within one 8-bit level per channel. The PNG
// functions keep the top row first, as Picture stores it, and throw when libpng reports failure.
bool near(const Rgb &pixel, const float (&colour)[4])
{
    // A wanted 0.5 becomes 127.5, so both 127 and 128 pass while 126 and 129 do not. The fourth
    // component of the colour is not compared.
    const auto close = [](int actual, float wanted) { return std::abs(actual - wanted * 255.0) <= 1.0; };
    return close(pixel.red, colour[0]) && close(pixel.green, colour[1]) && close(pixel.blue, colour[2]);
}

std::string describe(const Rgb &pixel)
{
    std::ostringstream out;
    out << "(" << pixel.red << ", " << pixel.green << ", " << pixel.blue << ")";
    return out.str();
}

// Where the pixels that are not teal lie, from the lower left, as "x 160..479, y 120..359".
std::string span_not_teal(const Picture &picture)
{
    int left = picture.width;
    int right = -1;
    int bottom = picture.height;
    int top = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (!is_teal(picture.at_gl(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
    if (right < 0)
        return "nowhere";
    return "x " + std::to_string(left) + ".." + std::to_string(right) + ", y " + std::to_string(bottom) + ".." +
           std::to_string(top);
}

// Collects the first few differences and counts all of them.
class Differences {
public:
    void add(int x, int y, const std::string &what)
    {
        if (count_++ < 5)
            text_ << "  at (" << x << ", " << y << ") from the lower left: " << what << "\n";
    }
    // Closed by where the picture's pixels other than teal lie and where the scene's should.
    std::string text(const Picture &picture, const std::string &expected) const
    {
        if (count_ == 0)
            return {};
        return std::to_string(count_) + " pixels differ, among them:\n" + text_.str() +
               "  the pixels not teal lie at " + span_not_teal(picture) + "; " + expected + "\n";
    }

private:
    int count_ = 0;
    std::ostringstream text_;
};

// The viewport in window pixels at the scale, as the program rounds it.
std::pair<int, int> viewport_at(double scale)
{
    return {static_cast<int>(std::lround(window_width * scale)), static_cast<int>(std::lround(window_height * scale))};
}

std::string size_difference(const Picture &picture, double scale)
{
    const auto [width, height] = viewport_at(scale);
    // A larger picture is accepted. A smaller one must stop here, because the wireframe check
    // looks up pixels around the lines through at_gl, which checks no bounds.
    if (picture.width >= width && picture.height >= height)
        return {};
    return "picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
           ", smaller than the viewport";
}

// The rectangle's corners in window pixels: the middle half of the viewport.
struct Rectangle {
    double left, right, bottom, top;
};

Rectangle rectangle(double scale)
{
    // Quarters are taken of the rounded size, so they may be fractional: a viewport 851 wide puts
    // left at 212.75 and right at 638.25, and columns 212 and 638 are then edges.
    const auto [width, height] = viewport_at(scale);
    return {width * 0.25, width * 0.75, height * 0.25, height * 0.75};
}

// Where a row or column of pixels lies against the span from low to high: a pixel counts as
// inside when its centre is, as the rasteriser decides; one that an end of the span cuts through,
// or passes within `blur` pixels of, is on the edge.
enum class Side { outside, inside, edge };

Side side(int pixel, double low, double high, double blur = 0)
{
    const auto cuts = [pixel, blur](double end) { return end > pixel - blur && end < pixel + 1 + blur; };
    if (cuts(low) || cuts(high))
        return Side::edge;
    return pixel + 0.5 >= low && pixel + 0.5 < high ? Side::inside : Side::outside;
}

struct Segment {
    double x0, y0, x1, y1;
};

// Four sides and the shared diagonal, bottom right to top left.
std::vector<Segment> outline(double scale)
{
    const auto [left, right, bottom, top] = rectangle(scale);
    return {
        {right, top, right, bottom}, {right, bottom, left, bottom}, {left, bottom, left, top},
        {left, top, right, top},     {right, bottom, left, top},
    };
}

// The distance from a point to the segment, taken a pixel further at each end: the rasteriser
// may take or leave a line's last pixel.
double distance_to(const Segment &s, double x, double y)
{
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double length = std::hypot(dx, dy);
    const double along = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / length, -1.0, length + 1.0);
    return std::hypot(x - (s.x0 + along * dx / length), y - (s.y0 + along * dy / length));
}

// How far from a line a pixel's centre may be for the pixel to be drawn: a line along a pixel
// boundary lies as near the row of pixels on one side as the other, and the rasteriser takes one.
constexpr double line_reach = 0.5 + 1e-9;

// The pixels whose centres lie in the span from low to high, as "160..479".
std::string pixels_within(double low, double high)
{
    return std::to_string(static_cast<int>(std::ceil(low - 0.5))) + ".." +
           std::to_string(static_cast<int>(std::ceil(high - 0.5)) - 1);
}

std::string number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

bool is_teal(const Rgb &pixel) { return near(pixel, clear_colour); }
bool is_orange(const Rgb &pixel) { return near(pixel, fragment_colour); }

namespace {

// Each channel between the clear colour's and the fragment colour's.
bool is_mix(const Rgb &pixel)
{
    const auto between = [](int actual, float a, float b) {
        return actual >= std::min(a, b) * 255.0 - 1.0 && actual <= std::max(a, b) * 255.0 + 1.0;
    };
    return between(pixel.red, clear_colour[0], fragment_colour[0]) &&
           between(pixel.green, clear_colour[1], fragment_colour[1]) &&
           between(pixel.blue, clear_colour[2], fragment_colour[2]);
}

// Every pixel on an edge is either colour, or with a blur, any mix of the two; those within
// `border` pixels of the picture's border are not judged. A picture smaller than the viewport is a
// failure unless it `may_be_cut`.
std::string filled_differences(const Picture &picture, double scale, double blur, int border, bool may_be_cut = false)
{
    if (std::string size = size_difference(picture, scale); !size.empty() && !may_be_cut)
        return size;
    const auto [left, right, bottom, top] = rectangle(scale);
    Differences differences;
    const auto at_border = [&](int x, int y) {
        return x < border || y < border || x >= picture.width - border || y >= picture.height - border;
    };
    for (int y = 0; y < picture.height; ++y) {
        const Side row = side(y, bottom, top, blur);
        for (int x = 0; x < picture.width; ++x) {
            const Side column = side(x, left, right, blur);
            const Rgb &pixel = picture.at_gl(x, y);
            if (at_border(x, y))
                continue;
            if (row == Side::outside || column == Side::outside) {
                if (!is_teal(pixel))
                    differences.add(x, y, describe(pixel) + ", not teal");
            } else if (row == Side::inside && column == Side::inside) {
                if (!is_orange(pixel))
                    differences.add(x, y, describe(pixel) + ", not orange");
            } else if (!is_teal(pixel) && !is_orange(pixel) && (blur == 0 || !is_mix(pixel))) {
                differences.add(x, y, describe(pixel) + (blur == 0 ? ", neither colour" : ", no mix of the two"));
            }
        }
    }
    return differences.text(picture,
                            "the rectangle's at x " + pixels_within(left, right) + ", y " + pixels_within(bottom, top));
}

} // namespace

std::string filled_scene_differences(const Picture &picture, double scale, Allowance allowance)
{
    return filled_differences(picture, scale, 0, allowance.mixed_border ? 1 : 0, allowance.cut);
}

// Scaled up and smoothed, the window's outermost pixels take in some of what lies beneath it.
std::string scaled_up_scene_differences(const Picture &picture, double scale)
{
    const double blur = std::ceil(scale);
    return filled_differences(picture, scale, blur, static_cast<int>(blur));
}

std::string wireframe_scene_differences(const Picture &picture, double scale)
{
    if (std::string size = size_difference(picture, scale); !size.empty())
        return size;
    const std::vector<Segment> lines = outline(scale);
    Differences differences;

    // Away from the lines, everything is teal; on them, a pixel is one colour or the other.
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            double distance = INFINITY;
            for (const Segment &segment : lines)
                distance = std::min(distance, distance_to(segment, x + 0.5, y + 0.5));
            const Rgb &pixel = picture.at_gl(x, y);
            const bool away = distance > line_reach;
            if (away ? !is_teal(pixel) : !is_teal(pixel) && !is_orange(pixel))
                differences.add(x, y, describe(pixel) + (away ? ", not teal" : ", neither colour"));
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
    const auto [left, right, bottom, top] = rectangle(scale);
    return differences.text(picture, "the outline's lines run along x " + number(left) + " and " + number(right) +
                                         ", y " + number(bottom) + " and " + number(top));
}

void save_png(const Picture &picture, const std::string &path)
{
    std::vector<png_byte> samples;
    samples.reserve(picture.pixels.size() * 3);
    // The cast keeps only the low 8 bits, so channels must be within 0 to 255.
    for (const Rgb &pixel : picture.pixels)
        samples.insert(samples.end(), {static_cast<png_byte>(pixel.red), static_cast<png_byte>(pixel.green),
                                       static_cast<png_byte>(pixel.blue)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // The zero stride tells libpng that rows are packed without padding, as the samples are.
    if (!png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + image.message);
}

Picture load_png(const std::string &path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    // Must come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    // The vector starts zeroed, and with no background given libpng composites transparent pixels
    // onto the buffer's contents, hence onto black.
    std::vector<png_byte> samples(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.reserve(samples.size() / 3);
    for (size_t i = 0; i + 2 < samples.size(); i += 3)
        picture.pixels.push_back({samples[i], samples[i + 1], samples[i + 2]});
    return picture;
}

} // namespace harness
