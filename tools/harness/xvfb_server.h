// SPDX-License-Identifier: MIT
// The X11 back end's display server: a private Xvfb (the one configure found) on a free display
// number, with a connection of the harness's own, and the policy for the X errors it may get.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/process.h"

// Xlib's types, without pulling its macros (None, Status, Bool...) into every user.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name for it

namespace harness {

// Xlib's connection to a server (Xlib calls it Display).
using XConnection = _XDisplay;
// An X window id.
using XWindow = unsigned long;

class XvfbServer {
public:
    explicit XvfbServer(const std::vector<std::string> &extra_arguments = {});
    // Closes the connection, then stops the server so that it removes its socket and lock file.
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    const std::string &display_name() const { return display_name_; }
    XConnection *connection() const { return connection_; }
    // Sets the resources clients read when they connect (the root window's RESOURCE_MANAGER, as
    // xrdb sets it), as "name:\tvalue" lines.
    void set_resources(const std::string &resources);
    // The variables that point a client at this server alone: DISPLAY set, WAYLAND_DISPLAY
    // removed, and a runtime directory that holds no Wayland display (without WAYLAND_DISPLAY,
    // GLFW 3.4 looks for wayland-0 there before it tries X11).
    EnvironmentChanges client_environment() const;

private:
    TempDir client_runtime_dir_;
    std::unique_ptr<Process> server_;
    std::string display_name_;
    XConnection *connection_ = nullptr;
};

// While one lives, errors about the windows named in requests are ignored: a window the harness
// asks about may be unmapped or gone by the time the server handles the request. It waits for the
// server's answer to every request made meanwhile, so that none arrives after it. Any other error
// is the harness's own mistake and ends the run.
class WindowMayVanish {
public:
    explicit WindowMayVanish(XConnection *connection);
    ~WindowMayVanish();
    WindowMayVanish(const WindowMayVanish &) = delete;
    WindowMayVanish &operator=(const WindowMayVanish &) = delete;

private:
    XConnection *connection_;
};

} // namespace harness
