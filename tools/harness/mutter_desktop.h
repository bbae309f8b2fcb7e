// SPDX-License-Identifier: MIT
// mutter's own D-Bus interfaces, which gnome-shell serves as they are, driven over a private
// session: DisplayConfig lays the monitors out at the scales asked for, and one RemoteDesktop
// session, with a linked ScreenCast session that records each monitor, gives the seat its keyboard
// and pointer and the pictures their pixels (a frame of the monitor's PipeWire stream, encoded as
// PNG by GStreamer); a frame recorder has a ScreenCast session of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/compositor.h"
#include "harness/picture.h"
#include "harness/private_session.h"
#include "harness/recorder_tool.h"

namespace harness {

// A monitor as laid out: its mode's pixels, in the layout's coordinates at its scale.
struct MutterMonitor {
    std::string connector;
    std::string mode;
    int pixel_width = 0, pixel_height = 0;
    std::vector<double> scales; // the mode's supported ones
    int x = 0, y = 0;
    double scale = 1;
    int layout_width() const;
    int layout_height() const;
};

class MutterDesktop {
public:
    // The monitors DisplayConfig has, which must be `count`, each `pixel_width` x `pixel_height`,
    // laid out in logical pixels; throws otherwise. `runtime_dir` holds mutter's Wayland socket
    // `socket_name` and its PipeWire's.
    MutterDesktop(PrivateSession &session, const std::string &runtime_dir, const std::string &socket_name, size_t count,
                  int pixel_width, int pixel_height);
    ~MutterDesktop();
    MutterDesktop(const MutterDesktop &) = delete;
    MutterDesktop &operator=(const MutterDesktop &) = delete;

    // In the order of their connectors' names; the first is the primary.
    const std::vector<MutterMonitor> &monitors() const { return monitors_; }
    // Whether every monitor's mode offers the scale.
    bool offers(double scale) const;
    // The monitor whose area holds the point of the layout; the first when none does.
    size_t monitor_at(double x, double y) const;

    // The monitors side by side from the left, the first the primary, at the scales (each the
    // nearest the mode offers, within a hundredth; throws when one is not offered); then the
    // remote desktop session is made anew, since mutter ends the streams of monitors it lays out
    // anew, and with it its devices, so a key held is let go.
    void lay_out(const std::vector<double> &scales);

    // Keys by evdev code on the seat's keyboard; keys pressed together are sent without waiting
    // for replies, and return once mutter has taken them all.
    void key(int code, bool pressed);
    void press_together(const std::vector<int> &codes);
    // The pointer moved to the point of the layout.
    void point_at(double x, double y);
    // A click of the left button at the point of the layout.
    void click(double x, double y);

    // The pixels of the layout's rectangle at its monitor's scale; empty when it is not wholly on
    // one monitor, or the frame cannot be read.
    Picture capture(int x, int y, int width, int height);

    // Records the frames of the monitor numbered from now on: a ScreenCast session of the
    // recorder's own (cursor hidden), whose stream tools/pipewire_recorder reads, each frame cut to
    // a window's content area at the monitor's scale. Its stream ends when the monitors are laid
    // out anew.
    std::unique_ptr<OutputRecorder> record_frames(size_t monitor);

private:
    struct Stream {
        std::string path;
        guint32 node = 0;
        std::function<void(GVariant *)> on_added;
        guint subscription = 0;
    };

    void read_monitors(size_t count, int pixel_width, int pixel_height);
    // Where the layout's rectangle lies in the pixels of the monitor numbered; nothing when it is
    // not wholly on that monitor.
    std::optional<PixelArea> pixel_area(size_t monitor, int x, int y, int width, int height) const;
    // For the harness's own PipeWire clients.
    EnvironmentChanges pipewire_client_environment() const;
    void start_remote_desktop();
    void stop_remote_desktop();
    void remote_desktop(const char *method, GVariant *parameters = nullptr);

    PrivateSession &session_;
    std::string runtime_dir_;
    std::string socket_path_;
    std::vector<MutterMonitor> monitors_;
    std::string session_path_;
    std::vector<Stream> streams_;
};

} // namespace harness
