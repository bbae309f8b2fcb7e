// SPDX-License-Identifier: MIT
// The X11 back end's window queries and capture: top-level windows found by title, their
// properties and their pixels, through Xlib.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "harness/picture.h"
#include "harness/xvfb_server.h"

namespace harness::x11 {

// The mapped top-level window whose name is the title, or 0 when none appears within the bound.
XWindow wait_for_window(XConnection *connection, const std::string &title, std::chrono::milliseconds bound);
std::string window_title(XConnection *connection, XWindow window);
std::pair<int, int> window_size(XConnection *connection, XWindow window);
// From WM_NORMAL_HINTS, as "minimum 640x480 maximum 640x480"; empty when it sets neither.
std::string size_limits(XConnection *connection, XWindow window);
// The class part of WM_CLASS.
std::string window_class(XConnection *connection, XWindow window);
Picture capture_window(XConnection *connection, XWindow window);
// A rectangle of the window, in its own coordinates; empty when it cannot be read.
Picture capture_area(XConnection *connection, XWindow window, int x, int y, int width, int height);

} // namespace harness::x11
