// SPDX-License-Identifier: MIT
// The display a test runs the program on, behind one interface: a private display server, the
// program's window found, read back and driven on it. Each back end (X11: Xvfb, XTest and Xlib;
// Wayland: a private compositor of those compositor.h lists) implements it in a file of its own;
// make_display picks one from TRIANGLE_TEST_DISPLAY.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/picture.h"
#include "harness/process.h"

namespace harness {

using namespace std::chrono_literals;

// A key, named by GLFW's key token (GLFW_KEY_P, GLFW_KEY_ESCAPE, GLFW_KEY_LEFT_SHIFT...): the
// name the program itself sees. Each back end sends it by its evdev code (keys.h), in its server's
// own numbering (X key codes are evdev's plus 8).
using Key = int;

// A window on the display, in the back end's own numbering; 0 is none.
using WindowId = unsigned long;

// What a test may need that not every back end can give.
enum class Capability {
    // The least and greatest sizes a window asks to be kept within (X11's WM_NORMAL_HINTS).
    size_hints,
    // The class a desktop matches a window to its desktop entry by (X11's WM_CLASS).
    window_class,
    // A display server on which no OpenGL context can be made (X11: Xvfb without GLX).
    display_without_opengl,
    // An output scale above one, as a HiDPI screen has, set at start and changed while a program runs.
    output_scale,
    // An output scale that is no whole number (1.5), as GNOME and KDE offer.
    fractional_output_scale,
    // A second output of another scale, which a window can be moved to and back, as a laptop's
    // screen beside an external monitor.
    outputs_of_two_scales,
    // A display server whose sudden end GLFW takes as a request to close every window.
    server_death_closes_windows,
    // A DPI the desktop gives programs to size their text by (X11's Xft.dpi; Windows' LogPixels,
    // which the Wine launcher sets from it), which GLFW reports as the window's content scale while
    // the window keeps one pixel a screen coordinate.
    desktop_dpi,
    // A desktop shell that starts a program from its desktop entry, as its app grid does, and says
    // which entry it matched each window to, as its dock and window switcher show it (GNOME
    // Shell's apps).
    desktop_entry_start,
    // Every frame the display shows, read by a recorder started before the program, so that the
    // first frame with its window can be seen (a frame read back later is a settled one).
    frame_recording,
    // A window's content area kept its size in screen coordinates when its output's scale changes
    // (kwin keeps the frame instead, and the content area follows the borders' rounding).
    content_area_kept_on_scale_change,
    // A window's outermost pixels shown as drawn at scales that are no multiple of a half (1.25,
    // 1.75), where a compositor may sample its buffer between pixels there.
    exact_window_border_at_quarter_scales,
};

// How the display server is started.
struct DisplayOptions {
    // Without what the program needs for an OpenGL context (see Capability::display_without_opengl).
    bool without_opengl = false;
    // Pixels a screen coordinate on the output windows open on (see Capability::output_scale).
    double output_scale = 1;
    // The same on the second output (see Capability::outputs_of_two_scales).
    double second_output_scale = 1;
    // The desktop's DPI for programs (see Capability::desktop_dpi); none set when empty.
    std::optional<int> desktop_dpi = std::nullopt;
};

// A frame the display showed, cut to a window's content area at its output's scale.
struct RecordedFrame {
    // On the probe's clock (probe_clock.h), no earlier than the display made the frame: what it
    // shows was attached before then.
    long long time_ns = 0;
    Picture picture;
};

// Records the frames shown on the output windows open on, from before the program starts: the
// first frame is the output as it was then, and each one after it differs from the one before.
class FrameRecorder {
public:
    virtual ~FrameRecorder() = default;
    FrameRecorder() = default;
    FrameRecorder(const FrameRecorder &) = delete;
    FrameRecorder &operator=(const FrameRecorder &) = delete;

    // The frames recorded so far, oldest first, each cut to where the window's content area is
    // now; empty when the window cannot be found. A recorder keeps a dozen frames at most.
    virtual std::vector<RecordedFrame> frames(WindowId window) = 0;
};

class Display {
public:
    virtual ~Display() = default;
    Display() = default;
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // The back end and its server, for messages ("X11 on :3").
    virtual std::string name() const = 0;
    // Why the back end cannot give what is asked; nothing when it can.
    virtual std::optional<std::string> lacks(Capability capability) const = 0;
    // The variables that point a program at this display alone (X11: DISPLAY set and
    // WAYLAND_DISPLAY removed; Wayland the other way round).
    virtual EnvironmentChanges program_environment() const = 0;

    // Window queries and capture. A window may be gone by the time it is asked about: then the
    // answers are empty.

    // The mapped top-level window whose title it is, or 0 when none appears within the bound.
    virtual WindowId wait_for_window(const std::string &title, std::chrono::milliseconds bound = 20s) = 0;
    virtual std::string window_title(WindowId window) = 0;
    // Size of the window's content area.
    virtual std::pair<int, int> window_size(WindowId window) = 0;
    // As "minimum 640x480 maximum 640x480"; empty when it sets neither (Capability::size_hints).
    virtual std::string size_limits(WindowId window) = 0;
    // The window's class, as a desktop entry's StartupWMClass names it (Capability::window_class).
    virtual std::string window_class(WindowId window) = 0;
    // The content area's pixels, at the scale of its output; an empty picture if it cannot be read
    // (not mapped, or gone).
    virtual Picture capture_window(WindowId window) = 0;
    // The desktop entry (its id, "triangle_rendering.desktop") the desktop matched the window to;
    // empty when it matched it to none (Capability::desktop_entry_start).
    virtual std::string window_desktop_entry(WindowId window) = 0;

    // Window actions, each handled by the server before it returns.

    // The request to close, as the frame's close button sends it.
    virtual void request_close(WindowId window) = 0;
    virtual void resize_window(WindowId window, int width, int height) = 0;
    // Gives the window the keyboard focus.
    virtual void focus_window(WindowId window) = 0;
    // Takes the keyboard focus away from the window (X11: to a window of the harness's own;
    // Wayland: to another workspace). focus_window gives it back.
    virtual void focus_away() = 0;

    // Display actions.

    // Installs the desktop entry (its file) and the program it runs (found by its file name, as the
    // entry's Exec names it) where the desktop finds applications, as a package installs them
    // while the session runs, then starts it as the desktop's app grid does
    // (Capability::desktop_entry_start): the program is the desktop's child, not the harness's.
    virtual void start_from_desktop_entry(const std::string &entry, const std::string &program) = 0;

    // Changes the scale of the output windows are on (Capability::output_scale); windows keep
    // their size in screen coordinates (see Capability::content_area_kept_on_scale_change).
    virtual void set_output_scale(double scale) = 0;
    // Moves the window to the output numbered (0: the one windows open on; 1: the second, see
    // Capability::outputs_of_two_scales), keeping its size in screen coordinates.
    virtual void move_window_to_output(WindowId window, int output) = 0;
    // Ends the display server at once, with SIGKILL, as a server that crashes ends.
    virtual void kill_server() = 0;
    // Starts recording frames (Capability::frame_recording), and returns once the recorder has
    // the output's first frame.
    virtual std::unique_ptr<FrameRecorder> record_frames() = 0;

    // Keys, sent to the window that has the focus, each handled by the server before it returns.
    // A back end gives the server's own numbering of keys (X key codes, evdev codes) and sends
    // keys by it; the keys GLFW names are sent through that numbering.

    void press_key(Key key);
    void release_key(Key key);
    // All presses are sent before the server is asked to handle any of them.
    void press_keys_together(const std::vector<Key> &keys);
    // Every key the server knows, in its own numbering, including keys GLFW has no token for.
    virtual std::vector<int> raw_keys() = 0;
    virtual int raw_key(Key key) = 0;
    virtual void send_raw_key(int raw_key, bool press) = 0;
    // As press_keys_together, in the server's numbering.
    virtual void press_raw_keys_together(const std::vector<int> &raw_keys) = 0;
};

// A private display server of the back end that TRIANGLE_TEST_DISPLAY names: "x11" (the default
// when unset) or "wayland". Throws when the back end is unknown or cannot start.
std::unique_ptr<Display> make_display(const DisplayOptions &options = {});

} // namespace harness
