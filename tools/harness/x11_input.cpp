// SPDX-License-Identifier: MIT
// Keys, close requests, resizes and focus changes through Xlib and XTest.
#include "harness/x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace harness::x11 {

// Sends input and window requests to an X server over the connection the caller passes in, keeping
// no state of its own. Xlib buffers requests, so the key functions and create_window end in XSync,
// which returns once the server has handled them. Requests that name a window someone else may
// destroy are made under a WindowMayVanish.
std::vector<int> keycodes(XConnection *connection)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(connection, &first, &last);
    std::vector<int> all;
    for (int keycode = first; keycode <= last; ++keycode)
        all.push_back(keycode);
    return all;
}

void send_keycode(XConnection *connection, int keycode, bool press)
{
    XTestFakeKeyEvent(connection, static_cast<unsigned>(keycode), press ? True : False, CurrentTime);
    XSync(connection, False);
}

void press_keycodes_together(XConnection *connection, const std::vector<int> &keycodes)
{
    for (const int keycode : keycodes)
        XTestFakeKeyEvent(connection, static_cast<unsigned>(keycode), True, CurrentTime);
    // One sync after the loop, not one a key: the presses are queued together instead of each
    // waiting for the server's answer.
    XSync(connection, False);
}

void request_close(XConnection *connection, XWindow window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The program is asked, not forced: it gets the message and decides itself what to do.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const WindowMayVanish may_vanish(connection);
    XSendEvent(connection, window, False, NoEventMask, &event);
}

void resize_window(XConnection *connection, XWindow window, int width, int height)
{
    const WindowMayVanish may_vanish(connection);
    XResizeWindow(connection, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void focus_window(XConnection *connection, XWindow window)
{
    const WindowMayVanish may_vanish(connection);
    // A window that is not viewable gives BadMatch, and the focus stays where it was.
    XSetInputFocus(connection, window, RevertToPointerRoot, CurrentTime);
}

XWindow create_window(XConnection *connection, int width, int height)
{
    const Window window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 700, 0,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(connection, window);
    XSync(connection, False);
    return window;
}

} // namespace harness::x11
