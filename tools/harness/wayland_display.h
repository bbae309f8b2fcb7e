// SPDX-License-Identifier: MIT
// The Wayland back end of the display interface: headless sway, swaymsg, grim and the virtual
// keyboard tool.
#pragma once

#include <optional>

#include "harness/display.h"
#include "harness/wayland_compositor.h"
#include "harness/wayland_input.h"

namespace harness {

class WaylandDisplay final : public Display {
public:
    explicit WaylandDisplay(const DisplayOptions &options = {});

    std::string name() const override;
    std::optional<std::string> lacks(Capability capability) const override;
    EnvironmentChanges program_environment() const override;

    WindowId wait_for_window(const std::string &title, std::chrono::milliseconds bound) override;
    std::string window_title(WindowId window) override;
    std::pair<int, int> window_size(WindowId window) override;
    std::string size_limits(WindowId window) override;
    std::string window_class(WindowId window) override;
    Picture capture_window(WindowId window) override;

    void request_close(WindowId window) override;
    void resize_window(WindowId window, int width, int height) override;
    void focus_window(WindowId window) override;
    void focus_away(WindowId window) override;

    void set_output_scale(int scale) override;
    void kill_server() override;

    std::vector<int> raw_keys() override;
    int raw_key(Key key) override;
    void send_raw_key(int raw_key, bool press) override;
    void press_raw_keys_together(const std::vector<int> &raw_keys) override;

private:
    // The window as the tree has it now; nothing when it is gone.
    std::optional<SwayWindow> find(WindowId window);
    // A command on the one window, by its container id.
    void command_on(WindowId window, const std::string &command);

    SwayCompositor compositor_;
    // Made once sway runs, and ended before it.
    VirtualKeyboard keyboard_;
};

} // namespace harness
