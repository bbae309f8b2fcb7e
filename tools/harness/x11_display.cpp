// SPDX-License-Identifier: MIT
// The X11 back end, put together from the server, the window queries and the input.
#include "harness/x11_display.h"

#include <stdexcept>

#include "harness/keys.h"
#include "harness/x11_input.h"
#include "harness/x11_window.h"

namespace harness {

namespace {

std::vector<std::string> xvfb_arguments(const DisplayOptions &options)
{
    if (options.without_opengl)
        return {"-extension", "GLX"};
    return {};
}

} // namespace

// A scaled output is not one it can make (see lacks()): asked for one, it makes a plain one.
X11Display::X11Display(const DisplayOptions &options)
    : server_(xvfb_arguments(options)), without_glx_(options.without_opengl)
{
}

std::string X11Display::name() const
{
    return "X11 on " + server_.display_name() + (without_glx_ ? " (Xvfb without GLX)" : " (Xvfb)");
}

std::optional<std::string> X11Display::lacks(Capability capability) const
{
    switch (capability) {
    case Capability::output_scale:
        return "an X11 screen has no scale of its own: a window has one pixel a screen coordinate";
    case Capability::server_death_closes_windows:
        return "GLFW leaves a lost X11 connection to Xlib, whose own handler writes a message and exits with "
               "status 1";
    case Capability::size_hints:
    case Capability::window_class:
    case Capability::key_repeat:
    case Capability::display_without_opengl:
        break;
    }
    return std::nullopt;
}

EnvironmentChanges X11Display::program_environment() const { return server_.client_environment(); }

WindowId X11Display::wait_for_window(const std::string &title, std::chrono::milliseconds bound)
{
    return x11::wait_for_window(server_.connection(), title, bound);
}

std::string X11Display::window_title(WindowId window) { return x11::window_title(server_.connection(), window); }

std::pair<int, int> X11Display::window_size(WindowId window) { return x11::window_size(server_.connection(), window); }

std::string X11Display::size_limits(WindowId window) { return x11::size_limits(server_.connection(), window); }

std::string X11Display::window_class(WindowId window) { return x11::window_class(server_.connection(), window); }

Picture X11Display::capture_window(WindowId window) { return x11::capture_window(server_.connection(), window); }

void X11Display::request_close(WindowId window) { x11::request_close(server_.connection(), window); }

void X11Display::resize_window(WindowId window, int width, int height)
{
    x11::resize_window(server_.connection(), window, width, height);
}

void X11Display::focus_window(WindowId window) { x11::focus_window(server_.connection(), window); }

void X11Display::focus_away(WindowId)
{
    if (!focus_holder_)
        focus_holder_ = x11::create_window(server_.connection(), 100, 100);
    x11::focus_window(server_.connection(), focus_holder_);
}

void X11Display::set_output_scale(int) { throw std::logic_error("X11 has no output scale (see lacks())"); }

// The harness's own connection would end the test process with the server.
void X11Display::kill_server() { throw std::logic_error("the harness cannot outlive its X server (see lacks())"); }

std::vector<int> X11Display::raw_keys() { return x11::keycodes(server_.connection()); }

int X11Display::raw_key(Key key) { return evdev_code(key) + x11_keycode_offset; }

void X11Display::send_raw_key(int raw_key, bool press) { x11::send_keycode(server_.connection(), raw_key, press); }

void X11Display::press_raw_keys_together(const std::vector<int> &raw_keys)
{
    x11::press_keycodes_together(server_.connection(), raw_keys);
}

} // namespace harness
