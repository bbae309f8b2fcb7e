// SPDX-License-Identifier: MIT
// The X11 back end's input and window actions: keys through the XTest extension, the window
// manager's close request, resizes and the keyboard focus, through Xlib.
#pragma once

#include <vector>

#include "harness/display.h"
#include "harness/xvfb_server.h"

namespace harness::x11 {

// The server's range of key codes, every one of them.
std::vector<int> keycodes(XConnection *connection);
void send_keycode(XConnection *connection, int keycode, bool press);
// All presses are sent before the server is asked to handle any.
void press_keycodes_together(XConnection *connection, const std::vector<int> &keycodes);

// WM_DELETE_WINDOW, as a window manager sends it when the frame's close button is pressed.
void request_close(XConnection *connection, XWindow window);
void resize_window(XConnection *connection, XWindow window, int width, int height);
void focus_window(XConnection *connection, XWindow window);
// A plain mapped window of the harness's own, to take keyboard focus away.
XWindow create_window(XConnection *connection, int width, int height);

} // namespace harness::x11
