// SPDX-License-Identifier: MIT
// mutter's DisplayConfig, RemoteDesktop and ScreenCast through GDBus; the seat read through
// libwayland; the streams read through gst-launch, and the recorder's by tools/pipewire_recorder.
#include "harness/mutter_desktop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <wayland-client.h>

#include "harness/build_tree.h"
#include "harness/environment.h"
#include "harness/gnome_shell_replies.h"

namespace harness {

namespace {

constexpr const char *display_config_name = "org.gnome.Mutter.DisplayConfig";
constexpr const char *display_config_path = "/org/gnome/Mutter/DisplayConfig";
constexpr const char *remote_desktop_name = "org.gnome.Mutter.RemoteDesktop";
constexpr const char *remote_desktop_session = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char *screen_cast_name = "org.gnome.Mutter.ScreenCast";
constexpr const char *screen_cast_session = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char *screen_cast_stream = "org.gnome.Mutter.ScreenCast.Stream";
// The reply type asked of GetCurrentState in both read_monitors and lay_out. The leading u is the
// serial of the configuration, which lay_out hands back to ApplyMonitorsConfig.
constexpr const char *state_type = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";

constexpr int button_left = 0x110; // BTN_LEFT
constexpr int key_left_shift = 42; // KEY_LEFTSHIFT

// Whether a client of the compositor finds a keyboard and a pointer on its seat.
bool seat_has_keyboard_and_pointer(const std::string &socket_path)
{
    wl_display *display = wl_display_connect(socket_path.c_str());
    if (!display)
        return false;
    // Both listeners get this struct through their data pointer, because a lambda with captures
    // would not convert to the plain function pointers libwayland wants.
    struct State {
        wl_seat *seat = nullptr;
        uint32_t capabilities = 0;
    } state;
    // Static because libwayland keeps the pointer to the listener table and does not copy it.
    static const wl_registry_listener registry_listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            auto *found = static_cast<State *>(data);
            // Only the first seat announced is bound. Version 1 is enough, since the capabilities
            // event has been there from the first version.
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !found->seat)
                found->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {}};
    static const wl_seat_listener seat_listener = {
        [](void *data, wl_seat *, uint32_t capabilities) { static_cast<State *>(data)->capabilities = capabilities; },
        [](void *, wl_seat *, const char *) {}};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &state);
    // The first round trip brings the registry's globals and so the seat. The seat sends its
    // capabilities only after it is bound, which takes the second round trip below.
    wl_display_roundtrip(display);
    if (state.seat) {
        wl_seat_add_listener(state.seat, &seat_listener, &state);
        wl_display_roundtrip(display);
        wl_seat_destroy(state.seat);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    const uint32_t wanted = WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER;
    // Both bits must be set. Without a seat the capabilities stay 0, and the answer is false.
    return (state.capabilities & wanted) == wanted;
}

bool near(double a, double b) { return std::abs(a - b) < 0.01; }

} // namespace

// The size in layout units is the pixel size divided by the scale, rounded to the nearest whole:
// 1920 pixels are 1280 units at 1.5 and 1097 (from 1097.14) at 1.75.
int MutterMonitor::layout_width() const { return static_cast<int>(std::lround(pixel_width / scale)); }
int MutterMonitor::layout_height() const { return static_cast<int>(std::lround(pixel_height / scale)); }

// Only reads and checks the monitors. The RemoteDesktop session and the streams come with lay_out,
// which therefore has to run before keys or pointer motion are sent.
MutterDesktop::MutterDesktop(PrivateSession &session, const std::string &runtime_dir, const std::string &socket_name,
                             size_t count, int pixel_width, int pixel_height)
    : session_(session), runtime_dir_(runtime_dir), socket_path_(runtime_dir + "/" + socket_name)
{
    read_monitors(count, pixel_width, pixel_height);
}

MutterDesktop::~MutterDesktop()
{
    // Each subscription was given the address of an on_added inside streams_, so it has to end
    // before that vector is destroyed.
    for (const Stream &stream : streams_)
        session_.unsubscribe(stream.subscription);
}

bool MutterDesktop::offers(double scale) const
{
    // A scale counts as offered only if every monitor lists it, give or take what near allows.
    return std::all_of(monitors_.begin(), monitors_.end(), [&](const MutterMonitor &monitor) {
        return std::any_of(monitor.scales.begin(), monitor.scales.end(), [&](double s) { return near(s, scale); });
    });
}

size_t MutterDesktop::monitor_at(double x, double y) const
{
    for (size_t i = 0; i < monitors_.size(); ++i) {
        const MutterMonitor &m = monitors_[i];
        // Right and bottom edges are exclusive, so neighbours never share a point: with two
        // monitors of 1280 units side by side, x = 1279 is on the first and x = 1280 on the
        // second.
        if (x >= m.x && x < m.x + m.layout_width() && y >= m.y && y < m.y + m.layout_height())
            return i;
    }
    // A point on no monitor falls to the first one instead of failing. Callers that need the area
    // to lie on the monitor learn that from pixel_area.
    return 0;
}

void MutterDesktop::read_monitors(size_t count, int pixel_width, int pixel_height)
{
    const Variant reply = session_.call(display_config_name, display_config_path, display_config_name,
                                        "GetCurrentState", nullptr, state_type);
    const DisplayState state = display_state(reply.get());
    // layout_width and the positions lay_out computes are in logical units, which fit mutter's
    // layout only in this mode.
    if (!state.logical_layout)
        throw std::runtime_error("mutter does not lay its monitors out in logical pixels: its experimental feature "
                                 "scale-monitor-framebuffer is off");
    for (const DisplayMonitor &found : state.monitors) {
        if (found.pixel_width != pixel_width || found.pixel_height != pixel_height)
            throw std::runtime_error("mutter's monitor " + found.connector + " is " +
                                     std::to_string(found.pixel_width) + " x " + std::to_string(found.pixel_height) +
                                     ", not " + std::to_string(pixel_width) + " x " + std::to_string(pixel_height));
        MutterMonitor monitor;
        monitor.connector = found.connector;
        monitor.mode = found.mode;
        monitor.pixel_width = found.pixel_width;
        monitor.pixel_height = found.pixel_height;
        monitor.scales = found.supported_scales;
        monitor.x = found.x;
        monitor.y = found.y;
        monitor.scale = found.scale;
        // The order of mutter's reply becomes the index used everywhere else: by the scales given
        // to lay_out, by streams_, and by the monitor argument of record_frames.
        monitors_.push_back(monitor);
    }
    if (monitors_.size() != count)
        throw std::runtime_error("mutter has " + std::to_string(monitors_.size()) + " monitors, not " +
                                 std::to_string(count));
}

void MutterDesktop::lay_out(const std::vector<double> &scales)
{
    GVariantBuilder logical;
    g_variant_builder_init(&logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
    int x = 0;
    // The new layout is built on a copy, so monitors_ still describes the old one if a scale is
    // refused or a call throws.
    std::vector<MutterMonitor> laid = monitors_;
    for (size_t i = 0; i < laid.size(); ++i) {
        MutterMonitor &monitor = laid[i];
        // Monitors beyond the end of the list get scale 1, and surplus scales are ignored.
        const double wanted = i < scales.size() ? scales[i] : 1;
        const auto nearest = std::min_element(monitor.scales.begin(), monitor.scales.end(), [&](double a, double b) {
            return std::abs(a - wanted) < std::abs(b - wanted);
        });
        // An empty list of scales makes min_element return end, which must be tested before it is
        // dereferenced.
        if (nearest == monitor.scales.end() || !near(*nearest, wanted)) {
            // The builder lives on the stack but owns heap memory, which nothing else would
            // release once the exception leaves.
            g_variant_builder_clear(&logical);
            throw std::runtime_error("mutter offers no scale " + std::to_string(wanted) + " on " + monitor.connector);
        }
        // mutter's own value is sent back, not the caller's approximation: for a wanted 1.33 this
        // is the 1.3333 that mutter listed.
        monitor.scale = *nearest;
        monitor.x = x;
        monitor.y = 0;
        // layout_width reads the scale set just above, so this has to come after it. Two monitors
        // 1920 pixels wide at scales 1.5 and 1 start at x = 0 and x = 1280.
        x += monitor.layout_width();
        GVariantBuilder physical;
        g_variant_builder_init(&physical, G_VARIANT_TYPE("a(ssa{sv})"));
        g_variant_builder_add(&physical, "(ss@a{sv})", monitor.connector.c_str(), monitor.mode.c_str(),
                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
        // The 0 is the transform, meaning no rotation, and the first monitor alone is marked
        // primary.
        g_variant_builder_add(&logical, "(iiduba(ssa{sv}))", monitor.x, monitor.y, monitor.scale, 0u, i == 0,
                              &physical);
    }
    // Read again right before applying, because mutter refuses a configuration whose serial is no
    // longer the current one.
    const Variant reply = session_.call(display_config_name, display_config_path, display_config_name,
                                        "GetCurrentState", nullptr, state_type);
    // Method 1: temporary, kept until changed again, and asked of no one.
    session_.call(display_config_name, display_config_path, display_config_name, "ApplyMonitorsConfig",
                  g_variant_new("(uua(iiduba(ssa{sv}))@a{sv})", display_state(reply.get()).serial, 1u, &logical,
                                g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
    // Set only once mutter has accepted the layout, and before the restart, which makes one stream
    // for each entry of monitors_.
    monitors_ = laid;
    stop_remote_desktop();
    start_remote_desktop();
}

// One session: its virtual keyboard and pointer exist from its first event on, and each monitor's
// stream gives the pointer its coordinates and the pictures their pixels.
void MutterDesktop::start_remote_desktop()
{
    const Variant session = session_.call(remote_desktop_name, "/org/gnome/Mutter/RemoteDesktop", remote_desktop_name,
                                          "CreateSession", nullptr, "(o)");
    // The & in the format borrows the string from the reply, so each path is copied into a
    // std::string before the pointer is used for the next reply.
    const char *path = nullptr;
    g_variant_get(session.get(), "(&o)", &path);
    session_path_ = path;
    // The id ties the screen cast to this RemoteDesktop session. That lets absolute pointer motion
    // name one of its streams, and lets the session's Start start the cast as well.
    const Variant id = session_.property(remote_desktop_name, session_path_, remote_desktop_session, "SessionId");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id",
                          g_variant_new_string(g_variant_get_string(id.get(), nullptr)));
    const Variant cast = session_.call(screen_cast_name, "/org/gnome/Mutter/ScreenCast", screen_cast_name,
                                       "CreateSession", g_variant_new("(a{sv})", &options), "(o)");
    g_variant_get(cast.get(), "(&o)", &path);
    const std::string cast_session = path;
    // Sized in full before the loop: on_added holds a reference to its element and the
    // subscription the address of on_added, so growing the vector later would leave both dangling.
    streams_ = std::vector<Stream>(monitors_.size());
    for (size_t i = 0; i < monitors_.size(); ++i) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0)); // hidden
        const Variant stream =
            session_.call(screen_cast_name, cast_session, screen_cast_session, "RecordMonitor",
                          g_variant_new("(sa{sv})", monitors_[i].connector.c_str(), &properties), "(o)");
        g_variant_get(stream.get(), "(&o)", &path);
        Stream &added = streams_[i];
        added.path = path;
        added.on_added = [&added](GVariant *parameters) { g_variant_get(parameters, "(u)", &added.node); };
        // Subscribed before Start, since the signal is sent once the stream is up and would
        // otherwise be missed.
        added.subscription = session_.subscribe(added.path, screen_cast_stream, "PipeWireStreamAdded", &added.on_added);
    }
    remote_desktop("Start");
    // Signals are delivered while pumping, and a node of 0 means that a stream has not reported
    // yet.
    if (!wait_until([&] {
            session_.pump();
            return std::all_of(streams_.begin(), streams_.end(), [](const Stream &s) { return s.node != 0; });
        }))
        throw std::runtime_error("mutter's screen cast streams did not reach PipeWire");

    // Headless mutter's seat has neither keyboard nor pointer until the session's virtual devices
    // exist, and the event that makes one is lost: Shift pressed and released (before any client
    // is there, or, after a change of scale, to the focused window, where Shift alone changes
    // nothing) and a motion by nothing make them, until a client of the harness's own sees both on
    // the seat.
    if (!wait_until([&] {
            key(key_left_shift, true);
            key(key_left_shift, false);
            remote_desktop("NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0));
            // Every attempt opens a new connection, so it sees the seat as it is now.
            return seat_has_keyboard_and_pointer(socket_path_);
        }))
        throw std::runtime_error("mutter's seat got no keyboard and pointer from its RemoteDesktop session");
}

// The old session stopped, should it live on after the change of layout.
void MutterDesktop::stop_remote_desktop()
{
    // Subscriptions go first, because clearing streams_ destroys the handlers they point to.
    for (const Stream &stream : streams_)
        session_.unsubscribe(stream.subscription);
    streams_.clear();
    // On the first lay_out there is no session yet, and so nothing to stop.
    if (session_path_.empty())
        return;
    try {
        remote_desktop("Stop");
    } catch (const std::runtime_error &) {
        // Ended already.
    }
    session_path_.clear();
}

void MutterDesktop::remote_desktop(const char *method, GVariant *parameters)
{
    session_.call(remote_desktop_name, session_path_, remote_desktop_session, method, parameters);
}

void MutterDesktop::key(int code, bool pressed)
{
    remote_desktop("NotifyKeyboardKeycode", g_variant_new("(ub)", static_cast<guint32>(code), pressed));
}

// mutter handles one connection's calls in order: a call after the keys returns once it has taken
// them all.
void MutterDesktop::press_together(const std::vector<int> &codes)
{
    // Sent without waiting for each reply, so the presses follow one another closely. Nothing is
    // released here: the keys stay down until the caller releases them.
    for (const int code : codes)
        session_.send(remote_desktop_name, session_path_, remote_desktop_session, "NotifyKeyboardKeycode",
                      g_variant_new("(ub)", static_cast<guint32>(code), TRUE));
    // The value is thrown away; reading it serves only to wait until the presses before it have
    // been handled.
    session_.property(remote_desktop_name, session_path_, remote_desktop_session, "SessionId");
}

void MutterDesktop::point_at(double x, double y)
{
    const size_t index = monitor_at(x, y);
    const MutterMonitor &monitor = monitors_[index];
    // The stream takes pixels counted from its own monitor's corner. On a monitor at x = 1280 with
    // scale 1.5, layout x = 1380 becomes (1380 - 1280) * 1.5 = 150.
    remote_desktop("NotifyPointerMotionAbsolute",
                   g_variant_new("(sdd)", streams_[index].path.c_str(), (x - monitor.x) * monitor.scale,
                                 (y - monitor.y) * monitor.scale));
}

void MutterDesktop::click(double x, double y)
{
    // The button events carry no position, so the pointer has to be moved first.
    point_at(x, y);
    remote_desktop("NotifyPointerButton", g_variant_new("(ib)", button_left, TRUE));
    remote_desktop("NotifyPointerButton", g_variant_new("(ib)", button_left, FALSE));
}

std::optional<PixelArea> MutterDesktop::pixel_area(size_t monitor, int x, int y, int width, int height) const
{
    const MutterMonitor &on = monitors_[monitor];
    // Position and size are rounded separately, halves away from zero. At scale 1.5 on a monitor
    // at x = 1280, x = 1290 with width 101 gives 15 and 152 (from 151.5).
    const auto pixels = [&](double length) { return static_cast<int>(std::lround(length * on.scale)); };
    const PixelArea area{pixels(x - on.x), pixels(y - on.y), pixels(width), pixels(height)};
    // An area that is empty or crosses an edge of the monitor is refused, not clipped, since one
    // stream shows one monitor only.
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.x + area.width > on.pixel_width ||
        area.y + area.height > on.pixel_height)
        return std::nullopt;
    return area;
}

EnvironmentChanges MutterDesktop::pipewire_client_environment() const
{
    // PipeWire looks at PIPEWIRE_RUNTIME_DIR before XDG_RUNTIME_DIR, so an inherited value would
    // lead the tools to another PipeWire than the one in runtime_dir_.
    return tool_environment({{"XDG_RUNTIME_DIR", runtime_dir_},
                             {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
                             {"DBUS_SESSION_BUS_ADDRESS", session_.address()}});
}

Picture MutterDesktop::capture(int x, int y, int width, int height)
{
    // Before the first lay_out there is no stream to read. Like the other failures below, this
    // gives an empty Picture and no exception.
    if (streams_.empty())
        return {};
    // The centre of the area picks the monitor, and pixel_area then requires the rest of the area
    // to lie on it too.
    const size_t index = monitor_at(x + width / 2.0, y + height / 2.0);
    const std::optional<PixelArea> area = pixel_area(index, x, y, width, height);
    if (!area)
        return {};
    const MutterMonitor &monitor = monitors_[index];
    const TempDir files;
    const std::string png = files.path() + "/picture.png";
    // videocrop takes the margins to cut off, not a rectangle: for x = 15 and width 152 on 1920
    // pixels, left is 15 and right is 1920 - 15 - 152 = 1753.
    Process gst(GST_LAUNCH_PATH,
                {"-q", "pipewiresrc", "path=" + std::to_string(streams_[index].node), "num-buffers=1", "!", "videocrop",
                 "left=" + std::to_string(area->x), "top=" + std::to_string(area->y),
                 "right=" + std::to_string(monitor.pixel_width - area->x - area->width),
                 "bottom=" + std::to_string(monitor.pixel_height - area->y - area->height), "!", "videoconvert", "!",
                 "pngenc", "!", "filesink", "location=" + png},
                pipewire_client_environment());
    const auto status = gst.wait_for_exit(10s);
    if (!status || !status->exited || status->code != 0)
        return {};
    try {
        Picture picture = load_png(png);
        // A picture of another size is not the area asked for, and counts as a failure.
        if (picture.width == area->width && picture.height == area->height)
            return picture;
    } catch (const std::runtime_error &) {
        // An empty file: the stream ended first.
    }
    return {};
}

std::unique_ptr<OutputRecorder> MutterDesktop::record_frames(size_t monitor)
{
    class Recorder final : public OutputRecorder {
    public:
        // Keeps a reference to the desktop, also inside the callback that maps windows to pixels,
        // so the desktop must outlive the recorder. The callback reads monitors_ at the time it is
        // called.
        Recorder(MutterDesktop &desktop, size_t monitor, std::string session, guint32 node)
            : desktop_(desktop), session_(std::move(session)),
              tool_(built_file(PIPEWIRE_RECORDER_PATH), {std::to_string(node)}, "the frame recorder",
                    desktop.pipewire_client_environment(), [&desktop, monitor](const CompositorWindow &window) {
                        return desktop.pixel_area(monitor, window.x, window.y, window.width, window.height);
                    })
        {
        }
        // Runs before tool_ is destroyed, so the cast is stopped while the tool still exists. An
        // exception must not leave a destructor, hence the catch.
        ~Recorder() override
        {
            try {
                desktop_.session_.call(screen_cast_name, session_, screen_cast_session, "Stop");
            } catch (const std::runtime_error &) {
                // Ended with the compositor.
            }
        }
        Recorder(const Recorder &) = delete;
        Recorder &operator=(const Recorder &) = delete;

        std::vector<RecordedFrame> frames(const CompositorWindow &window) override { return tool_.frames(window); }

    private:
        MutterDesktop &desktop_;
        std::string session_;
        RecorderTool tool_;
    };

    // No remote-desktop-session-id here: this cast stands alone, needs its own Start and Stop, and
    // is not among the streams that stop_remote_desktop drops.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    const Variant cast = session_.call(screen_cast_name, "/org/gnome/Mutter/ScreenCast", screen_cast_name,
                                       "CreateSession", g_variant_new("(a{sv})", &options), "(o)");
    const char *path = nullptr;
    g_variant_get(cast.get(), "(&o)", &path);
    const std::string cast_session = path;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0)); // hidden
    // The checked at throws for an index without a monitor, before anything has been subscribed.
    const Variant stream =
        session_.call(screen_cast_name, cast_session, screen_cast_session, "RecordMonitor",
                      g_variant_new("(sa{sv})", monitors_.at(monitor).connector.c_str(), &properties), "(o)");
    g_variant_get(stream.get(), "(&o)", &path);
    guint32 node = 0;
    std::function<void(GVariant *)> on_added = [&node](GVariant *parameters) {
        g_variant_get(parameters, "(u)", &node);
    };
    // As in start_remote_desktop, the subscription comes before Start so that the signal is not
    // missed.
    const guint subscription = session_.subscribe(path, screen_cast_stream, "PipeWireStreamAdded", &on_added);
    bool added = false;
    try {
        session_.call(screen_cast_name, cast_session, screen_cast_session, "Start");
        added = wait_until([&] {
            session_.pump();
            return node != 0;
        });
    } catch (const std::runtime_error &) {
        // Handled below, with the subscription gone: its handler lives on this stack.
    }
    session_.unsubscribe(subscription);
    // Reached both when Start threw and when the wait ran out. No Recorder exists yet to stop the
    // session, so it is stopped here before the error is reported.
    if (!added) {
        try {
            session_.call(screen_cast_name, cast_session, screen_cast_session, "Stop");
        } catch (const std::runtime_error &) {
            // Never started, or ended with the compositor.
        }
        throw std::runtime_error("mutter's screen cast for the frame recorder did not reach PipeWire");
    }
    // From here on the Recorder is responsible for the cast session, and its destructor stops it.
    return std::make_unique<Recorder>(*this, monitor, cast_session, node);
}

} // namespace harness
