// SPDX-License-Identifier: MIT
// The Wayland back end of the display interface, over a private compositor (compositor.h): the
// program a native Wayland client, its keys sent by evdev code.
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "harness/back_ends.h"
#include "harness/compositor.h"
#include "harness/keys.h"

namespace harness {

namespace {

// Holds no window state of its own: a query by id lists the compositor's windows afresh through
// find(), so answers follow the window's latest title, size and place, and a window that has gone
// gives an empty answer instead of an error. Actions and keys go straight to the compositor.
class WaylandDisplay final : public Display {
public:
    // A display without OpenGL, or with a desktop DPI, is not one it can make (see lacks()): asked
    // for one, it makes a plain one.
    explicit WaylandDisplay(const DisplayOptions &options) : compositor_(start_compositor(options)) {}

    std::string name() const override { return "Wayland on " + compositor_->name(); }

    std::optional<std::string> lacks(Capability capability) const override
    {
        // There is no default label, so a compiler that checks enum switches can point out a
        // capability not yet placed here. The three answered with a text hold on Wayland whatever
        // the compositor; the rest depend on which one runs, so its own lacks() decides.
        switch (capability) {
        case Capability::window_class:
            return "a Wayland window has no class: its app_id stands for it, and GLFW sets none unless the "
                   "program asks for one with a window hint";
        case Capability::display_without_opengl:
            return "on Wayland the compositor has no say in the program's OpenGL context: Mesa's EGL draws into "
                   "shared memory on any compositor";
        case Capability::desktop_dpi:
            return "a Wayland desktop has no DPI apart from its outputs' scales: GLFW's content scale there is the "
                   "output's, and so is the framebuffer's";
        case Capability::size_hints:
        case Capability::output_scale:
        case Capability::fractional_output_scale:
        case Capability::outputs_of_two_scales:
        case Capability::server_death_closes_windows:
        case Capability::desktop_entry_start:
        case Capability::frame_recording:
        case Capability::content_area_kept_on_scale_change:
        case Capability::exact_window_border_at_quarter_scales:
            break;
        }
        return compositor_->lacks(capability);
    }

    EnvironmentChanges program_environment() const override { return compositor_->client_environment(); }

    // 0 stands for no window, both while polling and as the result when the bound runs out, so
    // wait_until's own result can go unused. The size test passes over a window listed before it
    // has a content area. The loop does not stop at a match: with ids 7 and 9 both fitting, it
    // returns 9, the later in the list.
    WindowId wait_for_window(const std::string &title, std::chrono::milliseconds bound) override
    {
        WindowId found = 0;
        wait_until(
            [&] {
                for (const CompositorWindow &window : compositor_->windows())
                    if (window.title == title && window.visible && window.width > 0 && window.height > 0)
                        found = window.id;
                return found != 0;
            },
            bound);
        return found;
    }

    std::string window_title(WindowId window) override
    {
        const auto found = find(window);
        return found ? found->title : std::string();
    }

    std::pair<int, int> window_size(WindowId window) override
    {
        const auto found = find(window);
        return found ? std::make_pair(found->width, found->height) : std::make_pair(0, 0);
    }

    // Empty for any window, without asking the compositor, so it tells nothing about the limits
    // the program set.
    std::string size_limits(WindowId) override { return {}; }

    // Gives the app_id in place of a class, although lacks() reports window_class as missing: a
    // test about the class itself has to ask lacks() first.
    std::string window_class(WindowId window) override
    {
        const auto found = find(window);
        return found ? found->app_id : std::string();
    }

    Picture capture_window(WindowId window) override
    {
        // The capture takes the whole record, not the id, so this lookup just before it supplies
        // the window's current place and size, after any move or resize.
        const auto found = find(window);
        return found ? compositor_->capture(*found) : Picture{};
    }

    std::string window_desktop_entry(WindowId window) override
    {
        const auto found = find(window);
        return found ? found->desktop_entry : std::string();
    }

    void request_close(WindowId window) override { compositor_->close(window); }
    void resize_window(WindowId window, int width, int height) override { compositor_->resize(window, width, height); }
    void focus_window(WindowId window) override { compositor_->focus(window); }
    void focus_away() override { compositor_->focus_away(); }

    void start_from_desktop_entry(const std::string &entry, const std::string &program) override
    {
        compositor_->start_from_desktop_entry(entry, program);
    }
    void set_output_scale(double scale) override { compositor_->set_output_scale(scale); }
    void move_window_to_output(WindowId window, int output) override
    {
        compositor_->move_window_to_output(window, output);
    }
    void kill_server() override { compositor_->kill(); }

    // Callers know a window by its id while the compositor's recorder wants the full record, so
    // Recorder looks the window up at each frames() call. A window closed by then yields no
    // frames, even if it was on show during the recording: fetch them while it is open. Recorder
    // keeps a plain reference to the display, so it must be dropped first.
    std::unique_ptr<FrameRecorder> record_frames() override
    {
        class Recorder final : public FrameRecorder {
        public:
            Recorder(WaylandDisplay &display, std::unique_ptr<OutputRecorder> output)
                : display_(display), output_(std::move(output))
            {
            }
            std::vector<RecordedFrame> frames(WindowId window) override
            {
                const auto found = display_.find(window);
                return found ? output_->frames(*found) : std::vector<RecordedFrame>{};
            }

        private:
            WaylandDisplay &display_;
            std::unique_ptr<OutputRecorder> output_;
        };
        return std::make_unique<Recorder>(*this, compositor_->record_frames());
    }

    std::vector<int> raw_keys() override { return evdev_codes(); }
    int raw_key(Key key) override { return evdev_code(key); }
    void send_raw_key(int raw_key, bool press) override
    {
        press ? compositor_->press({raw_key}) : compositor_->release({raw_key});
    }
    void press_raw_keys_together(const std::vector<int> &raw_keys) override { compositor_->press(raw_keys); }

private:
    // The window as the compositor lists it now; nothing when it is gone.
    std::optional<CompositorWindow> find(WindowId window)
    {
        // The match is returned by value, since the list it comes from is a temporary that ends
        // with the loop.
        for (const CompositorWindow &candidate : compositor_->windows())
            if (candidate.id == window)
                return candidate;
        return std::nullopt;
    }

    std::unique_ptr<Compositor> compositor_;
};

// One row for each compositor the harness knows. A row stays in the table with a null start when
// its tools were missing, so that asking for it is told apart from a misspelt name.
struct CompositorKind {
    const char *name; // as TRIANGLE_TEST_COMPOSITOR names it
    // Null where configure did not find the compositor's tools.
    std::unique_ptr<Compositor> (*start)(const DisplayOptions &options);
};

// The first is the default.
constexpr CompositorKind compositors[] = {
    {"sway", start_sway},
#ifdef HARNESS_HAS_KWIN
    {"kwin", start_kwin},
#else
    {"kwin", nullptr},
#endif
#ifdef HARNESS_HAS_GNOME_SHELL
    {"gnome-shell", start_gnome_shell},
#else
    {"gnome-shell", nullptr},
#endif
};

} // namespace

// What a compositor gets when it does not override this. It throws logic_error because the caller
// was to ask lacks() before.
void Compositor::start_from_desktop_entry(const std::string &, const std::string &)
{
    throw std::logic_error(name() + " starts no program from a desktop entry (see lacks())");
}

std::unique_ptr<Compositor> start_compositor(const DisplayOptions &options)
{
    const char *variable = std::getenv("TRIANGLE_TEST_COMPOSITOR");
    // Unset and empty both choose the first row; the null test has to come before the dereference.
    const std::string wanted = variable && *variable ? variable : compositors[0].name;
    std::string known;
    for (const CompositorKind &kind : compositors) {
        if (wanted == kind.name) {
            if (!kind.start)
                throw std::runtime_error(std::string("TRIANGLE_TEST_COMPOSITOR=")
                                             .append(wanted)
                                             .append(": this harness was built without ")
                                             .append(wanted)
                                             .append(" (configure names what it did not find)"));
            return kind.start(options);
        }
        // Reached only for rows that did not match, so by the final throw it holds every name:
        // "sway", then "sway, kwin", then "sway, kwin, gnome-shell". The std::string is needed
        // because two C strings cannot be added.
        known += std::string(known.empty() ? "" : ", ") + kind.name;
    }
    throw std::runtime_error("TRIANGLE_TEST_COMPOSITOR=" + wanted + ": unknown compositor (" + known + ")");
}

// The way in from outside, as the class sits in the unnamed namespace. wayland_unbuilt.cpp defines
// the same function, so a build links one or the other, not both.
std::unique_ptr<Display> make_wayland_display(const DisplayOptions &options)
{
    return std::make_unique<WaylandDisplay>(options);
}

} // namespace harness
