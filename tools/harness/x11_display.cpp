// SPDX-License-Identifier: MIT
// The X11 back end of the display interface: Xvfb, with the window queries and the input through
// Xlib and XTest.
#include <stdexcept>

#include "harness/back_ends.h"
#include "harness/keys.h"
#include "harness/x11_input.h"
#include "harness/x11_window.h"
#include "harness/xvfb_server.h"

namespace harness {

namespace {

// The two arguments together make Xvfb start without the GLX extension, so a program finds no GLX
// to make an OpenGL context with. This is a free function because server_ is built from its result
// before the constructor's body runs.
std::vector<std::string> xvfb_arguments(const DisplayOptions &options)
{
    if (options.without_opengl)
        return {"-extension", "GLX"};
    return {};
}

// Owns the server and passes window queries, actions and keys to the x11 functions, over the
// harness's own connection to that server. A method for something lacks() reports as missing
// throws logic_error instead of giving an empty answer, so a test that did not ask first fails at
// the call.
class X11Display final : public Display {
public:
    // A scaled output is not one it can make (see lacks()): asked for one, it makes a plain one.
    explicit X11Display(const DisplayOptions &options)
        : server_(xvfb_arguments(options)), without_glx_(options.without_opengl), dpi_(options.desktop_dpi)
    {
        // Before any program connects: Xlib reads the resources once, when it opens the display.
        if (dpi_)
            server_.set_resources("Xft.dpi:\t" + std::to_string(*dpi_) + "\n");
    }

    // With GLX and a DPI of 192 on display :5 this gives "X11 on :5 (Xvfb), Xft.dpi 192". The
    // parentheses matter: + binds tighter than ?:, so without them the condition would take in the
    // text before it.
    std::string name() const override
    {
        return "X11 on " + server_.display_name() + (without_glx_ ? " (Xvfb without GLX)" : " (Xvfb)") +
               (dpi_ ? ", Xft.dpi " + std::to_string(*dpi_) : "");
    }

    std::optional<std::string> lacks(Capability capability) const override
    {
        switch (capability) {
        case Capability::output_scale:
        case Capability::fractional_output_scale:
        case Capability::outputs_of_two_scales:
        case Capability::content_area_kept_on_scale_change:
        case Capability::exact_window_border_at_quarter_scales:
            return "an X11 screen has no scale of its own: a window has one pixel a screen coordinate";
        case Capability::server_death_closes_windows:
            return "GLFW leaves a lost X11 connection to Xlib, whose own handler writes a message and exits with "
                   "status 1";
        case Capability::desktop_entry_start:
            return "Xvfb runs no desktop shell, which starts programs from their desktop entries";
        case Capability::frame_recording:
            return "the X11 back end has no frame recorder: the program draws straight into its window on Xvfb, "
                   "with no compositor to show an older frame first";
        // These the back end has: the missing OpenGL and the DPI come from the constructor's
        // options, the other two are read from the window's properties.
        case Capability::size_hints:
        case Capability::window_class:
        case Capability::display_without_opengl:
        case Capability::desktop_dpi:
            break;
        }
        return std::nullopt;
    }

    // With a desktop DPI, also TRIANGLE_TEST_DESKTOP_DPI, for a launcher whose programs take their
    // DPI from elsewhere (Wine's registry).
    EnvironmentChanges program_environment() const override
    {
        EnvironmentChanges environment = server_.client_environment();
        // Tests whether a DPI was given, not its value: a DPI of 0 would count as given.
        if (dpi_)
            environment["TRIANGLE_TEST_DESKTOP_DPI"] = std::to_string(*dpi_);
        return environment;
    }

    WindowId wait_for_window(const std::string &title, std::chrono::milliseconds bound) override
    {
        return x11::wait_for_window(connection(), title, bound);
    }
    std::string window_title(WindowId window) override { return x11::window_title(connection(), window); }
    std::pair<int, int> window_size(WindowId window) override { return x11::window_size(connection(), window); }
    std::string size_limits(WindowId window) override { return x11::size_limits(connection(), window); }
    std::string window_class(WindowId window) override { return x11::window_class(connection(), window); }
    Picture capture_window(WindowId window) override { return x11::capture_window(connection(), window); }
    std::string window_desktop_entry(WindowId) override
    {
        throw std::logic_error("X11 has no desktop shell (see lacks())");
    }

    void request_close(WindowId window) override { x11::request_close(connection(), window); }
    void resize_window(WindowId window, int width, int height) override
    {
        x11::resize_window(connection(), window, width, height);
    }
    void focus_window(WindowId window) override { x11::focus_window(connection(), window); }
    void focus_away() override
    {
        // The window is made on the first call and kept for later ones, 0 meaning not made yet, so
        // a test that leaves the focus alone has no extra window on its server. Nothing here
        // destroys it; the X server does so when the connection that made it closes.
        if (!focus_holder_)
            focus_holder_ = x11::create_window(connection(), 100, 100);
        x11::focus_window(connection(), focus_holder_);
    }

    void start_from_desktop_entry(const std::string &, const std::string &) override
    {
        throw std::logic_error("X11 has no desktop shell (see lacks())");
    }
    void set_output_scale(double) override { throw std::logic_error("X11 has no output scale (see lacks())"); }
    void move_window_to_output(WindowId, int) override
    {
        throw std::logic_error("X11 has no outputs of their own scales (see lacks())");
    }
    // The harness's own connection would end the test process with the server.
    void kill_server() override { throw std::logic_error("the harness cannot outlive its X server (see lacks())"); }
    std::unique_ptr<FrameRecorder> record_frames() override
    {
        throw std::logic_error("the X11 back end records no frames (see lacks())");
    }

    std::vector<int> raw_keys() override { return x11::keycodes(connection()); }
    // The same evdev code as the Wayland back end uses, moved up by the fixed distance between
    // evdev and X key codes. raw_keys() and the two senders below deal in X key codes, so raw keys
    // from one back end do not fit the other.
    int raw_key(Key key) override { return evdev_code(key) + x11_keycode_offset; }
    void send_raw_key(int raw_key, bool press) override { x11::send_keycode(connection(), raw_key, press); }
    void press_raw_keys_together(const std::vector<int> &raw_keys) override
    {
        x11::press_keycodes_together(connection(), raw_keys);
    }

private:
    XConnection *connection() const { return server_.connection(); }

    // Declared first, so it is built before the other members and before the constructor's body
    // writes the resources to it, and it is destroyed after them.
    XvfbServer server_;
    // Kept for name() alone; the server gets its arguments straight from the options.
    bool without_glx_;
    // Empty means the desktop states no DPI: no resource is written, no variable is set and
    // nothing is added to the name.
    std::optional<int> dpi_;
    XWindow focus_holder_ = 0; // made when the focus is first taken away
};

} // namespace

// Callers outside work through the Display interface alone, as X11Display sits in the unnamed
// namespace.
std::unique_ptr<Display> make_x11_display(const DisplayOptions &options)
{
    return std::make_unique<X11Display>(options);
}

} // namespace harness
