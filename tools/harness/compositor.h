// SPDX-License-Identifier: MIT
// A Wayland compositor that the harness runs privately, and what the Wayland back end asks of it.
// Each compositor is one file that implements this (sway_compositor.cpp, ...), and one row of the
// table that start_compositor picks from.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/display.h"
#include "harness/picture.h"
#include "harness/process.h"

namespace harness {

// A top-level window as the compositor lists it; the rectangle is its content area, in the
// layout's coordinates.
struct CompositorWindow {
    WindowId id = 0;
    std::string title;
    std::string app_id;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    // The desktop entry the compositor's shell matched the window to; empty when none, or when the
    // compositor has no shell (see Capability::desktop_entry_start).
    std::string desktop_entry = {}; // NOLINT(readability-redundant-member-init)
};

// A display's frame recorder (display.h), given the window as the compositor lists it.
class OutputRecorder {
public:
    virtual ~OutputRecorder() = default;
    OutputRecorder() = default;
    OutputRecorder(const OutputRecorder &) = delete;
    OutputRecorder &operator=(const OutputRecorder &) = delete;

    virtual std::vector<RecordedFrame> frames(const CompositorWindow &window) = 0;
};

class Compositor {
public:
    virtual ~Compositor() = default;
    Compositor() = default;
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;

    // The compositor and its socket, for messages ("headless sway on wayland-1").
    virtual std::string name() const = 0;
    // What it cannot give of what every Wayland compositor could; nothing when it can.
    virtual std::optional<std::string> lacks(Capability capability) const = 0;
    // The variables that point a client at this compositor alone.
    virtual EnvironmentChanges client_environment() const = 0;

    // Every top-level window, on any workspace.
    virtual std::vector<CompositorWindow> windows() = 0;
    // The pixels of a window's content area at its output's scale; empty when it cannot be read.
    virtual Picture capture(const CompositorWindow &window) = 0;

    // Each of these is handled by the compositor before it returns.
    virtual void close(WindowId window) = 0;
    virtual void resize(WindowId window, int width, int height) = 0;
    virtual void focus(WindowId window) = 0;
    // Moves the keyboard focus away, the window staying on show.
    virtual void focus_away() = 0;
    // Only where lacks(Capability::desktop_entry_start) gives nothing; elsewhere it throws.
    virtual void start_from_desktop_entry(const std::string &entry, const std::string &program);
    virtual void set_output_scale(double scale) = 0;
    virtual void move_window_to_output(WindowId window, int output) = 0;
    // Ends the compositor at once (SIGKILL).
    virtual void kill() = 0;
    // Records the frames of the output windows open on (Capability::frame_recording), from now on.
    virtual std::unique_ptr<OutputRecorder> record_frames() = 0;
    // Keys by evdev code, on the seat's keyboard.
    virtual void press(const std::vector<int> &codes) = 0;
    virtual void release(const std::vector<int> &codes) = 0;
};

// Each starts a private headless compositor, its outputs at the options' scales; throws if it
// cannot start.
std::unique_ptr<Compositor> start_sway(const DisplayOptions &options);
std::unique_ptr<Compositor> start_kwin(const DisplayOptions &options);
std::unique_ptr<Compositor> start_gnome_shell(const DisplayOptions &options);

// The compositor that TRIANGLE_TEST_COMPOSITOR names: "sway" (the default when unset), "kwin" or
// "gnome-shell". Throws when it is unknown, not built into this harness, or cannot start.
std::unique_ptr<Compositor> start_compositor(const DisplayOptions &options);

} // namespace harness
