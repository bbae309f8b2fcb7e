// SPDX-License-Identifier: MIT
// Starts and stops the private Xvfb, and holds the X error policy.
#include "harness/xvfb_server.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace harness {

namespace {

// Launches Xvfb, learns its display number through a pipe, and only then opens the connection that
// the other methods use. X errors go to one process-wide handler, which consults this counter.
// WindowMayVanish guards raise and lower it, and being a count, not a flag, it lets them nest.
int window_errors_expected = 0;

int on_x_error(::Display *connection, XErrorEvent *error)
{
    // BadMatch belongs here because reading the image of an unmapped window raises it, not
    // BadWindow.
    if (window_errors_expected > 0 &&
        (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch))
        return 0;
    char text[256] = "";
    XGetErrorText(connection, error->error_code, text, sizeof text);
    std::fprintf(stderr, "harness: unexpected X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    std::abort();
}

} // namespace

WindowMayVanish::WindowMayVanish(XConnection *connection) : connection_(connection) { ++window_errors_expected; }

WindowMayVanish::~WindowMayVanish()
{
    XSync(connection_, False);
    --window_errors_expected;
}

XvfbServer::XvfbServer(const std::vector<std::string> &extra_arguments)
{
    // Inherited by Xvfb, which writes its display number into it once it accepts connections.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");
    std::vector<std::string> arguments = {
        "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    try {
        server_ = std::make_unique<Process>(XVFB_PATH, arguments, tool_environment());
    } catch (...) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw;
    }
    // With the harness's copy of the writing end closed, an Xvfb that dies early gives end of file
    // below instead of a wait for the timeout.
    close(pipe_fds[1]);

    std::string number;
    pollfd reader{pipe_fds[0], POLLIN, 0};
    // The number may come in pieces, so only the newline completes it: "9", then "9\n", gives
    // ":99". The 20 seconds bound each wait, not the whole loop.
    while (number.find('\n') == std::string::npos && poll(&reader, 1, 20000) > 0) {
        char buffer[16];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos) {
        server_->stop();
        throw std::runtime_error(std::string("Xvfb (") + XVFB_PATH + ") did not start: " + server_->standard_error());
    }
    display_name_ = ":" + number.substr(0, number.find('\n'));

    XSetErrorHandler(on_x_error);
    connection_ = XOpenDisplay(display_name_.c_str());
    if (!connection_) {
        // The destructor does not run when the constructor throws, so the server is stopped here.
        server_->stop();
        throw std::runtime_error("cannot connect to Xvfb on " + display_name_);
    }
}

void XvfbServer::set_resources(const std::string &resources)
{
    XChangeProperty(connection_, DefaultRootWindow(connection_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(resources.data()), static_cast<int>(resources.size()));
    // Flushes the change and waits for the server, so a client started after this call finds the
    // property set.
    XSync(connection_, False);
}

EnvironmentChanges XvfbServer::client_environment() const
{
    return {
        {"DISPLAY", display_name_},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
        {"XDG_SESSION_TYPE", std::nullopt},
        {"XDG_RUNTIME_DIR", client_runtime_dir_.path()},
    };
}

XvfbServer::~XvfbServer()
{
    // Closing talks to the server, and Xlib ends the process when a connection breaks, so the
    // server must still be running here.
    if (connection_)
        XCloseDisplay(connection_);
    server_->stop();
}

} // namespace harness
