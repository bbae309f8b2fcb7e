// SPDX-License-Identifier: MIT
// What gnome-shell answers the harness on D-Bus, read into plain values: Introspect's window list,
// mutter's monitors (DisplayConfig's state), and where the shell has each window (the harness's
// script, run through the shell's Eval). Each throws std::runtime_error on a reply it cannot read.
#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>

#include "harness/display.h"

namespace harness {

// A window as org.gnome.Shell.Introspect.GetWindows lists it.
struct ShellWindow {
    WindowId id = 0;
    std::string title;
    // The app the shell matched the window to: a desktop entry's id ("org.gnome.Settings.desktop"),
    // or "window:N" for a window it could match to none.
    std::string app_id;
    // The Wayland app_id (X11: the class) the window gave itself; empty when it gave none.
    std::string wm_class;
    // The frame's size, title bar included.
    int frame_width = 0, frame_height = 0;
    bool focused = false;
    bool hidden = false;
};

// The reply of GetWindows, of type (a{ta{sv}}), in the order of the windows' ids.
std::vector<ShellWindow> introspect_windows(GVariant *reply);

struct ShellRectangle {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the shell has a window, in the layout's coordinates.
struct WindowPlacement {
    WindowId id = 0;
    // The main surface's rectangle: a client-side frame (libdecor's) lies outside it.
    ShellRectangle content;
    // The window's geometry, the client-side title bar included.
    ShellRectangle frame;
};

// The script that lists every window's placement, and the JSON it answers, as Eval returns it.
extern const char *const window_placements_script;
std::vector<WindowPlacement> window_placements(const std::string &json);

// A monitor as org.gnome.Mutter.DisplayConfig.GetCurrentState has it, with its current mode.
struct DisplayMonitor {
    std::string connector;
    std::string mode;
    int pixel_width = 0, pixel_height = 0;
    // Of the current mode.
    std::vector<double> supported_scales;
    // Where its logical monitor is in the layout, at what scale; not laid out when it has none.
    bool laid_out = false;
    int x = 0, y = 0;
    double scale = 1;
    bool primary = false;
};

struct DisplayState {
    unsigned serial = 0;
    // Monitors laid out in logical pixels (layout mode 1), as scale-monitor-framebuffer makes them.
    bool logical_layout = false;
    // In the order of their connectors' names.
    std::vector<DisplayMonitor> monitors;
};

// The reply of GetCurrentState.
DisplayState display_state(GVariant *reply);

} // namespace harness
