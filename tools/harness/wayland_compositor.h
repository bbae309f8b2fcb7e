// SPDX-License-Identifier: MIT
// A private headless sway, run as an unprivileged user, and what the harness asks of it: its
// windows as its tree lists them, its commands (swaymsg), and pictures of its outputs (grim).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/picture.h"
#include "harness/process.h"

namespace harness {

// A window in sway's tree. The rectangle is its content area, in the layout's coordinates.
struct SwayWindow {
    long long id = 0; // sway's container id
    std::string title;
    std::string app_id;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
};

// Two outputs: windows open on the first; the second holds the workspace the focus is moved to,
// so that the window losing the focus stays on show (a window on a hidden workspace gets no
// frame callbacks, and the program's swap waits for one).
constexpr const char *sway_window_output = "HEADLESS-1";
constexpr const char *sway_other_output = "HEADLESS-2";

class SwayCompositor {
public:
    // Starts sway, the windows' output at the scale, and waits until it takes connections and
    // commands; throws if it does not.
    explicit SwayCompositor(int output_scale = 1);
    // Stops sway, which removes its sockets, then its runtime directory.
    ~SwayCompositor();
    SwayCompositor(const SwayCompositor &) = delete;
    SwayCompositor &operator=(const SwayCompositor &) = delete;

    // The Wayland socket's name in the runtime directory ("wayland-1").
    const std::string &socket_name() const { return socket_name_; }
    // The variables that point a client at this compositor alone: WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR set, DISPLAY removed.
    EnvironmentChanges client_environment() const;

    // Every window in the tree, on any workspace.
    std::vector<SwayWindow> windows();
    // Runs a sway command (swaymsg); throws when sway does not carry it out.
    void command(const std::string &command);
    // The pixels of a rectangle of the layout at the windows' output's scale (grim); empty when
    // it cannot be read.
    Picture capture(int x, int y, int width, int height);
    // Sets the scale of the windows' output, its size in the layout kept.
    void set_output_scale(int scale);
    // Ends sway at once (SIGKILL).
    void kill();

private:
    // Runs swaymsg with the arguments; its standard output, or throws with what went wrong.
    std::string swaymsg(const std::vector<std::string> &arguments);

    TempDir runtime_dir_;
    std::unique_ptr<Process> sway_;
    std::string socket_name_;
    std::string ipc_socket_;
    int output_scale_;
};

} // namespace harness
