// SPDX-License-Identifier: MIT
// Window queries and capture through Xlib.
#include "harness/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace harness::x11 {

// Finds a program's window by its title, then reads its properties and pixels through Xlib.
// wait_for_window polls the root's children with window_title and marks the window it finds; the
// id it returns goes to the other queries. A window may disappear between two requests, so the
// queries work under a WindowMayVanish and give an empty or zero result when Xlib reports failure.
// capture_window takes its area from window_size, so a vanished window ends as an empty picture.
std::string window_title(XConnection *connection, XWindow window)
{
    const WindowMayVanish may_vanish(connection);
    char *name = nullptr;
    if (!XFetchName(connection, window, &name) || !name)
        return {};
    std::string title = name;
    XFree(name);
    return title;
}

XWindow wait_for_window(XConnection *connection, const std::string &title, std::chrono::milliseconds bound)
{
    const WindowMayVanish may_vanish(connection);
    XWindow found = 0;
    wait_until(
        [&] {
            Window root_return = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(connection, DefaultRootWindow(connection), &root_return, &parent, &children, &count))
                return false;
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                // Viewable as well as rightly named: a window created but not yet mapped is left
                // for a later try.
                if (window_title(connection, children[i]) == title &&
                    XGetWindowAttributes(connection, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children)
                XFree(children);
            return found != 0;
        },
        bound);
    // A window manager marks each mapped top-level window NormalState (ICCCM's WM_STATE), as the
    // harness does here in its place: Wine 10 ignores focus changes and resizes until it sees it.
    if (found) {
        const Atom wm_state = XInternAtom(connection, "WM_STATE", False);
        // Xlib takes format 32 data as an array of long, also where long has 64 bits, so the
        // elements must not be narrowed to 32-bit integers. None says that there is no icon
        // window.
        const long state[2] = {NormalState, None};
        XChangeProperty(connection, found, wm_state, wm_state, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(state), 2);
        XSync(connection, False);
    }
    return found;
}

std::pair<int, int> window_size(XConnection *connection, XWindow window)
{
    const WindowMayVanish may_vanish(connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection, window, &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

std::string size_limits(XConnection *connection, XWindow window)
{
    const WindowMayVanish may_vanish(connection);
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(connection, window, &hints, &supplied))
        return {};
    const auto size = [](int width, int height) { return std::to_string(width) + "x" + std::to_string(height); };
    std::string limits;
    if (hints.flags & PMinSize)
        limits += "minimum " + size(hints.min_width, hints.min_height);
    // The space goes in only after a minimum: a maximum alone reads "maximum 640x480".
    if (hints.flags & PMaxSize)
        limits += (limits.empty() ? "" : " ") + std::string("maximum ") + size(hints.max_width, hints.max_height);
    return limits;
}

std::string window_class(XConnection *connection, XWindow window)
{
    const WindowMayVanish may_vanish(connection);
    XClassHint hint{};
    if (!XGetClassHint(connection, window, &hint))
        return {};
    std::string window_class = hint.res_class ? hint.res_class : "";
    // Xlib allocated both names; the class is copied above before its memory goes.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return window_class;
}

Picture capture_window(XConnection *connection, XWindow window)
{
    const auto [width, height] = window_size(connection, window);
    return capture_area(connection, window, 0, 0, width, height);
}

Picture capture_area(XConnection *connection, XWindow window, int x, int y, int width, int height)
{
    Picture picture;
    if (width <= 0 || height <= 0)
        return picture;
    const WindowMayVanish may_vanish(connection);
    XImage *image = XGetImage(connection, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return picture;
    // Shifts the mask down to its lowest set bit, and the pixel by as much: pixel 0x336699 with
    // mask 0xff00 gives shift 8 and 0x66, which is 102.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((pixel >> shift) & mask);
    };
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    // These x and y hide the parameters: XGetPixel counts from the image's own corner, so a
    // capture that starts at x = 100 still reads columns from 0.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back(
                {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return picture;
}

} // namespace harness::x11
