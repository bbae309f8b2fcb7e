// SPDX-License-Identifier: MIT
// Records the frames drawn into one X window (a kwin output on Xvfb): on each damage to it, the
// window read with the server held, so that no drawing comes between the time taken and the
// picture, and kept when it differs from the frame before. Usage: x11_recorder WINDOW (its id), on
// the X server DISPLAY names; commands as recorded_frames.h says.
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include "recorded_frames.h"

namespace {

constexpr const char *tool = "x11_recorder";

// The window as it is now, the time taken once no other client can draw.
recorded_frames::Frame read_window(Display *display, Window window, Damage damage, int width, int height)
{
    XGrabServer(display);
    XSync(display, False);
    recorded_frames::Frame frame{recorded_frames::now_ns(), width, height, {}};
    XDamageSubtract(display, damage, None, None);
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XUngrabServer(display);
    XFlush(display);
    if (!image)
        return {};
    frame.rgb.resize(static_cast<size_t>(width) * height * 3);
    uint8_t *target = frame.rgb.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, target += 3) {
            const unsigned long pixel = XGetPixel(image, x, y);
            target[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
            target[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
            target[2] = static_cast<uint8_t>(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return recorded_frames::fail(tool, "usage: x11_recorder WINDOW");
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return recorded_frames::fail(tool, "cannot open the display");
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error))
        return recorded_frames::fail(tool, "the X server has no DAMAGE extension");
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.depth != 24)
        return recorded_frames::fail(tool, "no such window, or not one of 24 bits a pixel");
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);

    recorded_frames::Store store;
    recorded_frames::Frame first = read_window(display, window, damage, attributes.width, attributes.height);
    if (first.rgb.empty())
        return recorded_frames::fail(tool, "cannot read the window");
    store.add(std::move(first));
    std::cout << "ready" << std::endl;
    std::string pending;
    for (;;) {
        bool damaged = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            damaged = damaged || event.type == damage_event + XDamageNotify;
        }
        if (damaged) {
            recorded_frames::Frame frame = read_window(display, window, damage, attributes.width, attributes.height);
            // Gone with the compositor: what was kept stays readable.
            if (!frame.rgb.empty())
                store.add(std::move(frame));
        }
        pollfd fds[] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return recorded_frames::fail(tool, "the connection to the X server broke");
        if ((fds[1].revents & (POLLIN | POLLHUP)) && !recorded_frames::serve_input(store, pending))
            return 0;
    }
}
