// SPDX-License-Identifier: MIT
// The X11 back end of the display interface: Xvfb, Xlib and XTest.
#pragma once

#include "harness/display.h"
#include "harness/process.h"
#include "harness/x11_server.h"

namespace harness {

// Offers the Display interface on an X server that each object holds as a member, so the server
// lives as long as the object does. A window is first found by title with wait_for_window, and the
// id it gives is what the queries, the capture and the window actions take. Keys go by raw
// numbers: raw_key turns a Key into the number that send_raw_key takes.
class X11Display final : public Display {
public:
    explicit X11Display(const DisplayOptions &options = {});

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
    // Declared first, so it is made before the other members and destroyed after them.
    XServer server_;
    bool without_glx_;
    XWindow focus_holder_ = 0; // made when the focus is first taken away
};

} // namespace harness
