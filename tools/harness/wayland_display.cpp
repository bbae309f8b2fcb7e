// SPDX-License-Identifier: MIT
// The Wayland back end, put together from the compositor and the virtual keyboard.
#include "harness/wayland_display.h"

#include "harness/keys.h"

namespace harness {

// A display without OpenGL is not one it can make (see lacks()): asked for one, it makes a plain one.
WaylandDisplay::WaylandDisplay(const DisplayOptions &options)
    : compositor_(options.output_scale), keyboard_(compositor_.client_environment())
{
}

std::string WaylandDisplay::name() const { return "Wayland on " + compositor_.socket_name() + " (headless sway)"; }

std::optional<std::string> WaylandDisplay::lacks(Capability capability) const
{
    switch (capability) {
    case Capability::size_hints:
        return "sway does not report the least and greatest sizes a Wayland window asks for";
    case Capability::window_class:
        return "a Wayland window has no class: its app_id stands for it, and GLFW sets none unless the program "
               "asks for one with a window hint";
    case Capability::display_without_opengl:
        return "on Wayland the compositor has no say in the program's OpenGL context: Mesa's EGL draws into "
               "shared memory on any compositor";
    case Capability::key_repeat:
    case Capability::output_scale:
    case Capability::server_death_closes_windows:
        break;
    }
    return std::nullopt;
}

EnvironmentChanges WaylandDisplay::program_environment() const { return compositor_.client_environment(); }

std::optional<SwayWindow> WaylandDisplay::find(WindowId window)
{
    for (const SwayWindow &candidate : compositor_.windows())
        if (static_cast<WindowId>(candidate.id) == window)
            return candidate;
    return std::nullopt;
}

WindowId WaylandDisplay::wait_for_window(const std::string &title, std::chrono::milliseconds bound)
{
    WindowId found = 0;
    wait_until(
        [&] {
            for (const SwayWindow &window : compositor_.windows())
                if (window.title == title && window.visible && window.width > 0 && window.height > 0)
                    found = static_cast<WindowId>(window.id);
            return found != 0;
        },
        bound);
    return found;
}

std::string WaylandDisplay::window_title(WindowId window)
{
    const auto found = find(window);
    return found ? found->title : std::string();
}

std::pair<int, int> WaylandDisplay::window_size(WindowId window)
{
    const auto found = find(window);
    return found ? std::make_pair(found->width, found->height) : std::make_pair(0, 0);
}

std::string WaylandDisplay::size_limits(WindowId) { return {}; }

std::string WaylandDisplay::window_class(WindowId window)
{
    const auto found = find(window);
    return found ? found->app_id : std::string();
}

Picture WaylandDisplay::capture_window(WindowId window)
{
    const auto found = find(window);
    if (!found || !found->visible || found->width <= 0 || found->height <= 0)
        return {};
    return compositor_.capture(found->x, found->y, found->width, found->height);
}

void WaylandDisplay::command_on(WindowId window, const std::string &command)
{
    compositor_.command("[con_id=" + std::to_string(window) + "] " + command);
}

void WaylandDisplay::request_close(WindowId window) { command_on(window, "kill"); }

void WaylandDisplay::resize_window(WindowId window, int width, int height)
{
    // Centred again, as sway places a window that opens: sway may move a floating window it
    // resizes, and one off every output gets no frame callbacks, so its swap waits.
    command_on(window, "resize set width " + std::to_string(width) + " px height " + std::to_string(height) +
                           " px, move position center");
}

void WaylandDisplay::focus_window(WindowId window) { command_on(window, "focus"); }

void WaylandDisplay::focus_away(WindowId) { compositor_.command(std::string("focus output ") + sway_other_output); }

void WaylandDisplay::set_output_scale(int scale) { compositor_.set_output_scale(scale); }

void WaylandDisplay::kill_server() { compositor_.kill(); }

std::vector<int> WaylandDisplay::raw_keys() { return evdev_codes(); }

int WaylandDisplay::raw_key(Key key) { return evdev_code(key); }

void WaylandDisplay::send_raw_key(int raw_key, bool press)
{
    press ? keyboard_.press({raw_key}) : keyboard_.release({raw_key});
}

void WaylandDisplay::press_raw_keys_together(const std::vector<int> &raw_keys) { keyboard_.press(raw_keys); }

} // namespace harness
