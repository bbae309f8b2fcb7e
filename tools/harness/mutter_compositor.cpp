// SPDX-License-Identifier: MIT
// The mutter compositor: GNOME's, headless, with a session bus, PipeWire and WirePlumber of its
// own, all in one runtime folder. Its windows are listed through the harness's mutter plugin
// (mutter_plugin.c), the outputs set through DisplayConfig, and keys, the pointer and pictures go
// through one RemoteDesktop session with a linked ScreenCast session that records each monitor,
// read back through GStreamer's pipewiresrc. D-Bus through GLib's GDBus.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <unistd.h>
#include <wayland-client.h>

#include "harness/build_tree.h"
#include "harness/compositor.h"
#include "harness/recorder_tool.h"

namespace harness {

namespace {

// Two monitors of this size: windows open on the first; the second takes a window moved there.
// Its pixels give whole layout sizes at scales 1, 1.25, 1.5, 1.75 and 2 (2520 x 1890 to 1260 x 945),
// so that mutter offers each of them exactly, each room for an 800 x 600 window and its title bar.
constexpr int monitor_width = 2520;
constexpr int monitor_height = 1890;
constexpr int monitor_count = 2;

// The socket's name, in the runtime folder. Not wayland-0, the name libwayland falls back on
// without WAYLAND_DISPLAY: a test that starts the program without a display must not find this one.
constexpr const char *socket_name = "wayland-1";

constexpr const char *harness_name = "local.TriangleRendering.MutterHarness";
constexpr const char *harness_path = "/local/TriangleRendering/MutterHarness";
constexpr const char *display_config_name = "org.gnome.Mutter.DisplayConfig";
constexpr const char *remote_desktop_name = "org.gnome.Mutter.RemoteDesktop";
constexpr const char *screen_cast_name = "org.gnome.Mutter.ScreenCast";

// Fractional scales are offered only with this, which also lays monitors out in logical pixels, as
// windows' sizes are: a GNOME user turns it on in Settings' Displays panel.
constexpr const char *mutter_settings = "[org/gnome/mutter]\n"
                                        "experimental-features=['scale-monitor-framebuffer']\n";

constexpr int button_left = 0x110; // BTN_LEFT
constexpr int key_left_shift = 42; // KEY_LEFTSHIFT

struct VariantUnref {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct Monitor {
    std::string connector;
    std::string mode;
    std::vector<double> scales; // the mode's supported ones
    // As laid out now: in layout coordinates, and pixels a layout coordinate.
    int x = 0, y = 0;
    double scale = 1;
    int layout_width() const { return static_cast<int>(std::lround(monitor_width / scale)); }
    int layout_height() const { return static_cast<int>(std::lround(monitor_height / scale)); }
};

// Whether a client of the compositor finds a keyboard and a pointer on its seat.
bool seat_has_keyboard_and_pointer(const std::string &socket_path)
{
    wl_display *display = wl_display_connect(socket_path.c_str());
    if (!display)
        return false;
    struct State {
        wl_seat *seat = nullptr;
        uint32_t capabilities = 0;
    } state;
    static const wl_registry_listener registry_listener = {
        [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
            auto *found = static_cast<State *>(data);
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !found->seat)
                found->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        },
        [](void *, wl_registry *, uint32_t) {}};
    static const wl_seat_listener seat_listener = {
        [](void *data, wl_seat *, uint32_t capabilities) { static_cast<State *>(data)->capabilities = capabilities; },
        [](void *, wl_seat *, const char *) {}};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &state);
    wl_display_roundtrip(display);
    if (state.seat) {
        wl_seat_add_listener(state.seat, &seat_listener, &state);
        wl_display_roundtrip(display);
        wl_seat_destroy(state.seat);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    const uint32_t wanted = WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER;
    return (state.capabilities & wanted) == wanted;
}

// A connection to the private session bus; the signals it subscribes to are handled in pump().
class SessionBus {
public:
    explicit SessionBus(const std::string &address) : context_(g_main_context_new())
    {
        GError *error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            const std::string message = error->message;
            g_error_free(error);
            g_main_context_unref(context_);
            throw std::runtime_error("cannot reach mutter's session bus: " + message);
        }
    }
    ~SessionBus()
    {
        for (const guint id : subscriptions_)
            g_dbus_connection_signal_unsubscribe(connection_, id);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        pump();
        g_main_context_unref(context_);
    }
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Calls the method, the parameters a floating GVariant (or null) that it takes; the reply, of
    // the type, or throws with the error.
    Variant call(const char *destination, const std::string &path, const char *interface, const char *method,
                 GVariant *parameters = nullptr, const char *reply_type = "()")
    {
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(connection_, destination, path.c_str(), interface, method,
                                                      parameters, G_VARIANT_TYPE(reply_type),
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
        if (!reply) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error(std::string(interface) + "." + method + ": " + message);
        }
        return Variant(reply);
    }

    // Sends the call without waiting for its reply, so that calls sent one after another reach
    // the compositor together; the parameters as call() takes them.
    void send(const char *destination, const std::string &path, const char *interface, const char *method,
              GVariant *parameters)
    {
        GDBusMessage *message = g_dbus_message_new_method_call(destination, path.c_str(), interface, method);
        g_dbus_message_set_body(message, parameters);
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
        GError *error = nullptr;
        const bool sent =
            g_dbus_connection_send_message(connection_, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error);
        g_object_unref(message);
        if (!sent) {
            const std::string text = error->message;
            g_error_free(error);
            throw std::runtime_error(std::string(interface) + "." + method + ": " + text);
        }
    }

    // A property's value.
    Variant property(const char *destination, const std::string &path, const char *interface, const char *name)
    {
        const Variant reply = call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", interface, name), "(v)");
        const Variant boxed(g_variant_get_child_value(reply.get(), 0));
        return Variant(g_variant_get_variant(boxed.get()));
    }

    // Calls `handle` with the parameters of each such signal from the object, in pump().
    // Until unsubscribed with the number it gives.
    guint subscribe(const std::string &path, const char *interface, const char *signal,
                    std::function<void(GVariant *)> *handle)
    {
        g_main_context_push_thread_default(context_);
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(
            connection_, nullptr, interface, signal, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection *, const char *, const char *, const char *, const char *, GVariant *parameters,
               gpointer data) { (*static_cast<std::function<void(GVariant *)> *>(data))(parameters); },
            handle, nullptr));
        g_main_context_pop_thread_default(context_);
        return subscriptions_.back();
    }

    void unsubscribe(guint subscription)
    {
        g_dbus_connection_signal_unsubscribe(connection_, subscription);
        subscriptions_.erase(std::find(subscriptions_.begin(), subscriptions_.end(), subscription));
    }

    void pump()
    {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }

private:
    GMainContext *context_;
    GDBusConnection *connection_ = nullptr;
    std::vector<guint> subscriptions_;
};

// Waits for the path to exist while the process runs.
bool wait_for_path(Process &process, const std::string &path)
{
    return wait_until([&] { return !process.running() || access(path.c_str(), F_OK) == 0; }) && process.running();
}

class MutterCompositor final : public Compositor {
public:
    MutterCompositor(double output_scale, double second_output_scale)
    {
        const std::string &dir = runtime_dir_.path();
        const std::string settings = dir + "/config/glib-2.0/settings";
        std::filesystem::create_directories(settings);
        {
            std::ofstream out(settings + "/keyfile");
            out << mutter_settings;
            if (!out)
                throw std::runtime_error("cannot write mutter's settings in " + settings);
        }
        bus_address_ = "unix:path=" + dir + "/bus";
        // Every tool's folders are the runtime folder's, and none is told of any other display.
        const EnvironmentChanges environment = tool_environment({
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"WAYLAND_SOCKET", std::nullopt},
            {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
            {"XDG_RUNTIME_DIR", dir},
            {"HOME", dir},
            {"XDG_CONFIG_HOME", dir + "/config"},
            {"XDG_STATE_HOME", dir + "/state"},
            {"XDG_DATA_HOME", dir + "/data"},
            {"XDG_CACHE_HOME", dir + "/cache"},
            {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
            {"GSETTINGS_BACKEND", "keyfile"},
        });

        dbus_ = std::make_unique<Process>(
            DBUS_DAEMON_PATH,
            std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + bus_address_}, environment);
        if (!wait_for_path(*dbus_, dir + "/bus"))
            fail("dbus-daemon (" DBUS_DAEMON_PATH ") did not start", *dbus_);
        pipewire_ = std::make_unique<Process>(PIPEWIRE_PATH, std::vector<std::string>{}, environment);
        if (!wait_for_path(*pipewire_, dir + "/pipewire-0"))
            fail("pipewire (" PIPEWIRE_PATH ") did not start", *pipewire_);
        // It links a picture's reader to mutter's stream.
        wireplumber_ = std::make_unique<Process>(WIREPLUMBER_PATH, std::vector<std::string>{}, environment);

        std::vector<std::string> arguments = {"--headless", "--wayland", "--no-x11",
                                              std::string("--wayland-display=") + socket_name,
                                              std::string("--mutter-plugin=") + MUTTER_PLUGIN_PATH};
        for (int i = 0; i < monitor_count; ++i)
            arguments.push_back("--virtual-monitor=" + std::to_string(monitor_width) + "x" +
                                std::to_string(monitor_height));
        mutter_ = std::make_unique<Process>(MUTTER_PATH, arguments, environment);
        if (!wait_for_path(*mutter_, dir + "/" + socket_name))
            fail("mutter (" MUTTER_PATH ") did not start", *mutter_);

        bus_ = std::make_unique<SessionBus>(bus_address_);
        // Ready once the plugin answers.
        if (!wait_until([&] {
                try {
                    return !mutter_->running() || (windows(), true);
                } catch (const std::runtime_error &) {
                    return false;
                }
            }) ||
            !mutter_->running())
            fail("mutter's harness plugin did not answer", *mutter_);

        read_monitors();
        lay_out({output_scale, second_output_scale});
        start_remote_desktop();
        version_ = read_version();
    }

    ~MutterCompositor() override
    {
        bus_.reset();
        for (Process *process : {mutter_.get(), wireplumber_.get(), pipewire_.get(), dbus_.get()})
            if (process)
                process->stop();
    }

    std::string name() const override { return "headless mutter " + version_ + " on " + socket_name; }

    std::optional<std::string> lacks(Capability capability) const override
    {
        if (capability == Capability::size_hints)
            return "mutter's plugin interface does not give the least and greatest sizes a Wayland window asks for";
        if (capability == Capability::desktop_entry_start)
            return "bare mutter has no apps: starting programs from desktop entries, and matching windows to "
                   "them, is gnome-shell's";
        if (capability == Capability::exact_window_border_at_quarter_scales)
            return "at 1.25 and 1.75 mutter mixes the window's bottom row with what lies beneath it, the window on "
                   "whole pixels all the same";
        if (capability == Capability::fractional_output_scale && !offers(1.5))
            return "mutter offers no scale 1.5 at " + std::to_string(monitor_width) + " x " +
                   std::to_string(monitor_height);
        return std::nullopt;
    }

    // The private session bus is the client's too, as a desktop's is; without an accessibility bus
    // on it, GTK's bridge (libdecor's GTK frame) would say so on standard error.
    EnvironmentChanges client_environment() const override
    {
        return {
            {"WAYLAND_DISPLAY", socket_name},
            {"XDG_RUNTIME_DIR", runtime_dir_.path()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"NO_AT_BRIDGE", "1"},
            {"WAYLAND_SOCKET", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
        };
    }

    std::vector<CompositorWindow> windows() override
    {
        const Variant reply =
            bus_->call(harness_name, harness_path, harness_name, "ListWindows", nullptr, "(a(tssiiiiiiiib))");
        std::vector<CompositorWindow> found;
        GVariantIter *iter = nullptr;
        g_variant_get(reply.get(), "(a(tssiiiiiiiib))", &iter);
        guint64 id = 0;
        const char *title = nullptr;
        const char *app_id = nullptr;
        std::array<gint32, 4> content{};
        std::array<gint32, 4> frame{};
        gboolean shown = FALSE;
        while (g_variant_iter_next(iter, "(t&s&siiiiiiiib)", &id, &title, &app_id, &content[0], &content[1],
                                   &content[2], &content[3], &frame[0], &frame[1], &frame[2], &frame[3], &shown)) {
            CompositorWindow window;
            window.id = id;
            window.title = title;
            window.app_id = app_id;
            window.x = content[0];
            window.y = content[1];
            window.width = content[2];
            window.height = content[3];
            window.visible = shown;
            found.push_back(window);
            frames_[id] = {frame[0], frame[1], frame[2], frame[3]};
        }
        g_variant_iter_free(iter);
        return found;
    }

    // From the stream of the monitor it is on, at that monitor's scale.
    Picture capture(const CompositorWindow &window) override
    {
        if (!window.visible || window.width <= 0 || window.height <= 0)
            return {};
        const size_t index = monitor_of(window);
        const std::optional<PixelArea> area = pixel_area(window, index);
        if (!area)
            return {};
        const auto [left, top, width, height] = *area;
        TempDir files;
        const std::string file = files.path() + "/picture.rgb";
        Process gst(GST_LAUNCH_PATH,
                    {"-q", "pipewiresrc", "path=" + std::to_string(streams_[index].node), "num-buffers=1", "!",
                     "videocrop", "left=" + std::to_string(left), "top=" + std::to_string(top),
                     "right=" + std::to_string(monitor_width - left - width),
                     "bottom=" + std::to_string(monitor_height - top - height), "!", "videoconvert", "!",
                     "video/x-raw,format=RGB", "!", "filesink", "location=" + file},
                    tool_environment(pipewire_client_environment()));
        const auto status = gst.wait_for_exit(10s);
        if (!status || !status->exited || status->code != 0)
            return {};
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // GStreamer pads each row to four bytes.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        if (data.size() != stride * static_cast<size_t>(height))
            return {};
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const auto *sample =
                    reinterpret_cast<const unsigned char *>(data.data() + row * stride + column * size_t{3});
                picture.pixels.push_back({sample[0], sample[1], sample[2]});
            }
        return picture;
    }

    // A click on libdecor's close button: the right end of the title bar, as tall as it is wide.
    void close(WindowId window) override
    {
        const auto found = find(window);
        if (!found)
            return;
        const Frame &frame = frames_[window];
        const int bar = found->y - frame.y;
        if (bar <= 0)
            throw std::runtime_error("the window has no title bar of libdecor's above its content");
        const size_t index = monitor_of(*found);
        const Monitor &monitor = monitors_[index];
        const double x = (frame.x + frame.width - bar / 2.0 - monitor.x) * monitor.scale;
        const double y = (frame.y + bar / 2.0 - monitor.y) * monitor.scale;
        remote_desktop("NotifyPointerMotionAbsolute", g_variant_new("(sdd)", streams_[index].path.c_str(), x, y));
        remote_desktop("NotifyPointerButton", g_variant_new("(ib)", button_left, TRUE));
        remote_desktop("NotifyPointerButton", g_variant_new("(ib)", button_left, FALSE));
    }

    void resize(WindowId window, int width, int height) override
    {
        bus_->call(harness_name, harness_path, harness_name, "Resize",
                   g_variant_new("(tii)", static_cast<guint64>(window), width, height));
    }

    void focus(WindowId window) override
    {
        bus_->call(harness_name, harness_path, harness_name, "Activate",
                   g_variant_new("(t)", static_cast<guint64>(window)));
    }

    void focus_away() override { bus_->call(harness_name, harness_path, harness_name, "UnsetFocus"); }

    // Mutter ends the screen-cast streams of monitors it lays out anew: a new session is made (the
    // old one stopped, should it live on), whose devices are new too, so a key held is let go.
    void set_output_scale(double scale) override
    {
        lay_out({scale, monitors_[1].scale});
        try {
            remote_desktop("Stop");
        } catch (const std::runtime_error &) {
            // Ended already.
        }
        start_remote_desktop();
    }

    void move_window_to_output(WindowId window, int output) override
    {
        bus_->call(harness_name, harness_path, harness_name, "MoveToMonitor",
                   g_variant_new("(ti)", static_cast<guint64>(window), output));
    }

    // A screen cast of the first monitor's of its own, read by tools/pipewire_recorder, at the
    // monitor's scale when the frames are read.
    std::unique_ptr<OutputRecorder> record_frames() override
    {
        class Recorder final : public OutputRecorder {
        public:
            Recorder(MutterCompositor &mutter, std::string session, guint32 node)
                : mutter_(mutter), session_(std::move(session)),
                  tool_(built_file(PIPEWIRE_RECORDER_PATH), {std::to_string(node)}, "mutter's frame recorder",
                        mutter.pipewire_client_environment(),
                        [&mutter](const CompositorWindow &window) { return mutter.pixel_area(window, 0); })
            {
            }
            ~Recorder() override
            {
                try {
                    mutter_.bus_->call(screen_cast_name, session_, "org.gnome.Mutter.ScreenCast.Session", "Stop");
                } catch (const std::runtime_error &) {
                    // Ended with mutter.
                }
            }
            std::vector<RecordedFrame> frames(const CompositorWindow &window) override { return tool_.frames(window); }

        private:
            MutterCompositor &mutter_;
            std::string session_;
            RecorderTool tool_;
        };

        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
        const Variant cast = bus_->call(screen_cast_name, "/org/gnome/Mutter/ScreenCast", screen_cast_name,
                                        "CreateSession", g_variant_new("(a{sv})", &options), "(o)");
        const char *path = nullptr;
        g_variant_get(cast.get(), "(&o)", &path);
        const std::string session = path;
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0)); // hidden
        const Variant stream =
            bus_->call(screen_cast_name, session, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                       g_variant_new("(sa{sv})", monitors_[0].connector.c_str(), &properties), "(o)");
        g_variant_get(stream.get(), "(&o)", &path);
        guint32 node = 0;
        std::function<void(GVariant *)> on_added = [&node](GVariant *parameters) {
            g_variant_get(parameters, "(u)", &node);
        };
        const guint subscription =
            bus_->subscribe(path, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", &on_added);
        bus_->call(screen_cast_name, session, "org.gnome.Mutter.ScreenCast.Session", "Start");
        const bool added = wait_until([&] {
            bus_->pump();
            return node != 0;
        });
        bus_->unsubscribe(subscription);
        if (!added)
            throw std::runtime_error("mutter's screen cast for the frame recorder did not reach PipeWire");
        return std::make_unique<Recorder>(*this, session, node);
    }

    void kill() override { mutter_->kill(); }

    // Keys pressed together reach mutter in one go; a call to the plugin after them returns once
    // mutter has taken them all, as it handles its calls in order.
    void press(const std::vector<int> &codes) override
    {
        if (codes.size() == 1) {
            key(codes.front(), true);
            return;
        }
        for (const int code : codes)
            bus_->send(remote_desktop_name, session_, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode",
                       g_variant_new("(ub)", static_cast<guint32>(code), TRUE));
        windows();
    }
    void release(const std::vector<int> &codes) override
    {
        for (const int code : codes)
            key(code, false);
    }

private:
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
    };
    struct Stream {
        std::string path;
        guint32 node = 0;
        std::function<void(GVariant *)> on_added;
        guint subscription = 0;
    };

    [[noreturn]] void fail(const std::string &what, Process &process)
    {
        const std::string error = process.standard_error();
        throw std::runtime_error(what + ": " + error);
    }

    // For the harness's own PipeWire clients.
    EnvironmentChanges pipewire_client_environment() const
    {
        return {{"XDG_RUNTIME_DIR", runtime_dir_.path()},
                {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
                {"DBUS_SESSION_BUS_ADDRESS", bus_address_}};
    }

    // The window's content area in the pixels of the monitor numbered; nothing when it is not all
    // on that monitor.
    std::optional<PixelArea> pixel_area(const CompositorWindow &window, size_t index) const
    {
        const Monitor &monitor = monitors_[index];
        const int left = static_cast<int>(std::lround((window.x - monitor.x) * monitor.scale));
        const int top = static_cast<int>(std::lround((window.y - monitor.y) * monitor.scale));
        const int width = static_cast<int>(std::lround(window.width * monitor.scale));
        const int height = static_cast<int>(std::lround(window.height * monitor.scale));
        if (left < 0 || top < 0 || left + width > monitor_width || top + height > monitor_height)
            return std::nullopt;
        return PixelArea{left, top, width, height};
    }

    std::string read_version()
    {
        Process run(MUTTER_PATH, {"--version"}, tool_environment());
        const auto status = run.wait_for_exit(10s);
        std::string line = status && status->exited && status->code == 0 ? run.standard_output() : "";
        line = line.substr(0, line.find('\n'));
        return line.rfind("mutter ", 0) == 0 ? line.substr(7) : "(version unknown)";
    }

    std::optional<CompositorWindow> find(WindowId window)
    {
        for (const CompositorWindow &candidate : windows())
            if (candidate.id == window)
                return candidate;
        return std::nullopt;
    }

    // The monitor the window's centre is on; the first when it is on none.
    size_t monitor_of(const CompositorWindow &window) const
    {
        const int x = window.x + window.width / 2;
        const int y = window.y + window.height / 2;
        for (size_t i = 0; i < monitors_.size(); ++i) {
            const Monitor &m = monitors_[i];
            if (x >= m.x && x < m.x + m.layout_width() && y >= m.y && y < m.y + m.layout_height())
                return i;
        }
        return 0;
    }

    bool offers(double scale) const
    {
        const auto &scales = monitors_.front().scales;
        return std::any_of(scales.begin(), scales.end(), [&](double s) { return std::abs(s - scale) < 0.01; });
    }

    // The virtual monitors, their connectors and modes, in the order they were made.
    void read_monitors()
    {
        const Variant state =
            bus_->call(display_config_name, "/org/gnome/Mutter/DisplayConfig", display_config_name, "GetCurrentState",
                       nullptr, "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})");
        Variant properties(g_variant_get_child_value(state.get(), 3));
        guint32 layout_mode = 0;
        if (!g_variant_lookup(properties.get(), "layout-mode", "u", &layout_mode) || layout_mode != 1)
            throw std::runtime_error("mutter does not lay its monitors out in logical pixels: "
                                     "its setting scale-monitor-framebuffer was not taken");
        Variant monitors(g_variant_get_child_value(state.get(), 1));
        for (gsize i = 0; i < g_variant_n_children(monitors.get()); ++i) {
            Variant monitor(g_variant_get_child_value(monitors.get(), i));
            Monitor found;
            const char *connector = nullptr;
            g_variant_get_child(monitor.get(), 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
            found.connector = connector;
            Variant modes(g_variant_get_child_value(monitor.get(), 1));
            for (gsize j = 0; j < g_variant_n_children(modes.get()); ++j) {
                Variant mode(g_variant_get_child_value(modes.get(), j));
                const char *id = nullptr;
                GVariantIter *scales = nullptr;
                GVariant *mode_properties = nullptr;
                gint32 width = 0;
                gint32 height = 0;
                g_variant_get(mode.get(), "(&siiddad@a{sv})", &id, &width, &height, nullptr, nullptr, &scales,
                              &mode_properties);
                if (width == monitor_width && height == monitor_height) {
                    found.mode = id;
                    double scale = 0;
                    while (g_variant_iter_next(scales, "d", &scale))
                        found.scales.push_back(scale);
                }
                g_variant_iter_free(scales);
                g_variant_unref(mode_properties);
            }
            if (found.mode.empty())
                throw std::runtime_error("mutter's monitor " + found.connector + " has no mode of " +
                                         std::to_string(monitor_width) + " x " + std::to_string(monitor_height));
            monitors_.push_back(found);
        }
        std::sort(monitors_.begin(), monitors_.end(),
                  [](const Monitor &a, const Monitor &b) { return a.connector < b.connector; });
        if (monitors_.size() != monitor_count)
            throw std::runtime_error("mutter made " + std::to_string(monitors_.size()) + " monitors, not " +
                                     std::to_string(monitor_count));
    }

    // The monitors side by side from the left, the first the primary, at the scales (each the
    // nearest that mutter offers, within a hundredth); throws when one is not offered.
    void lay_out(const std::vector<double> &scales)
    {
        GVariantBuilder logical;
        g_variant_builder_init(&logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
        int x = 0;
        std::vector<Monitor> laid = monitors_;
        for (size_t i = 0; i < laid.size(); ++i) {
            Monitor &monitor = laid[i];
            const auto nearest =
                std::min_element(monitor.scales.begin(), monitor.scales.end(),
                                 [&](double a, double b) { return std::abs(a - scales[i]) < std::abs(b - scales[i]); });
            if (nearest == monitor.scales.end() || std::abs(*nearest - scales[i]) >= 0.01)
                throw std::runtime_error("mutter offers no scale " + std::to_string(scales[i]) + " on " +
                                         monitor.connector);
            monitor.scale = *nearest;
            monitor.x = x;
            monitor.y = 0;
            x += monitor.layout_width();
            GVariantBuilder physical;
            g_variant_builder_init(&physical, G_VARIANT_TYPE("a(ssa{sv})"));
            g_variant_builder_add(&physical, "(ss@a{sv})", monitor.connector.c_str(), monitor.mode.c_str(),
                                  g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
            g_variant_builder_add(&logical, "(iiduba(ssa{sv}))", monitor.x, monitor.y, monitor.scale, 0u, i == 0,
                                  &physical);
        }
        const Variant state =
            bus_->call(display_config_name, "/org/gnome/Mutter/DisplayConfig", display_config_name, "GetCurrentState",
                       nullptr, "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})");
        guint32 serial = 0;
        g_variant_get_child(state.get(), 0, "u", &serial);
        // Method 1: temporary, kept until changed again.
        bus_->call(display_config_name, "/org/gnome/Mutter/DisplayConfig", display_config_name, "ApplyMonitorsConfig",
                   g_variant_new("(uua(iiduba(ssa{sv}))@a{sv})", serial, 1u, &logical,
                                 g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
        monitors_ = laid;
    }

    // One session for the whole test: its virtual keyboard and pointer exist from the first event
    // on, and each monitor's stream gives the pointer its coordinates and the pictures their pixels.
    void start_remote_desktop()
    {
        const Variant session = bus_->call(remote_desktop_name, "/org/gnome/Mutter/RemoteDesktop", remote_desktop_name,
                                           "CreateSession", nullptr, "(o)");
        const char *path = nullptr;
        g_variant_get(session.get(), "(&o)", &path);
        session_ = path;
        const Variant id =
            bus_->property(remote_desktop_name, session_, "org.gnome.Mutter.RemoteDesktop.Session", "SessionId");
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id",
                              g_variant_new_string(g_variant_get_string(id.get(), nullptr)));
        const Variant cast = bus_->call(screen_cast_name, "/org/gnome/Mutter/ScreenCast", screen_cast_name,
                                        "CreateSession", g_variant_new("(a{sv})", &options), "(o)");
        g_variant_get(cast.get(), "(&o)", &path);
        const std::string cast_session = path;
        for (const Stream &stream : streams_)
            bus_->unsubscribe(stream.subscription);
        streams_.clear();
        streams_.resize(monitors_.size());
        for (size_t i = 0; i < monitors_.size(); ++i) {
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0)); // hidden
            const Variant stream =
                bus_->call(screen_cast_name, cast_session, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                           g_variant_new("(sa{sv})", monitors_[i].connector.c_str(), &properties), "(o)");
            g_variant_get(stream.get(), "(&o)", &path);
            Stream &added = streams_[i];
            added.path = path;
            added.on_added = [&added](GVariant *parameters) { g_variant_get(parameters, "(u)", &added.node); };
            added.subscription = bus_->subscribe(added.path, "org.gnome.Mutter.ScreenCast.Stream",
                                                 "PipeWireStreamAdded", &added.on_added);
        }
        remote_desktop("Start");
        if (!wait_until([&] {
                bus_->pump();
                return std::all_of(streams_.begin(), streams_.end(), [](const Stream &s) { return s.node != 0; });
            }))
            throw std::runtime_error("mutter's screen cast streams did not reach PipeWire");

        // Headless mutter's seat has neither keyboard nor pointer until the session's virtual
        // devices exist, and the event that makes one is lost: Shift pressed and released (before
        // any client is there, or, after a change of scale, to the focused window, where Shift
        // alone changes nothing) and a motion by nothing make them, until a client of the
        // harness's own sees both on the seat.
        const std::string socket_path = runtime_dir_.path() + "/" + socket_name;
        if (!wait_until([&] {
                key(key_left_shift, true);
                key(key_left_shift, false);
                remote_desktop("NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0));
                return seat_has_keyboard_and_pointer(socket_path);
            }))
            throw std::runtime_error("mutter's seat got no keyboard and pointer from its RemoteDesktop session");
    }

    void remote_desktop(const char *method, GVariant *parameters = nullptr)
    {
        bus_->call(remote_desktop_name, session_, "org.gnome.Mutter.RemoteDesktop.Session", method, parameters);
    }

    void key(int code, bool pressed)
    {
        remote_desktop("NotifyKeyboardKeycode", g_variant_new("(ub)", static_cast<guint32>(code), pressed));
    }

    TempDir runtime_dir_;
    std::string bus_address_;
    std::unique_ptr<Process> dbus_;
    std::unique_ptr<Process> pipewire_;
    std::unique_ptr<Process> wireplumber_;
    std::unique_ptr<Process> mutter_;
    std::unique_ptr<SessionBus> bus_;
    std::string version_;
    std::vector<Monitor> monitors_;
    std::string session_;
    std::vector<Stream> streams_;
    // Each window's frame as last listed: the close button is on it.
    std::map<WindowId, Frame> frames_;
};

} // namespace

std::unique_ptr<Compositor> start_mutter(const DisplayOptions &options)
{
    return std::make_unique<MutterCompositor>(options.output_scale, options.second_output_scale);
}

} // namespace harness
