// SPDX-License-Identifier: MIT
// The kwin compositor: kwin_wayland as an unprivileged user, in windowed mode on a private Xvfb,
// with a D-Bus session bus of its own. Its windows are read and moved through KWin scripts loaded
// over D-Bus (GDBus), their answers printed to kwin's log; output scales are set with
// kscreen-doctor; keys and clicks come from kwin's fake input; pictures are read from the Xvfb
// that kwin draws its outputs on.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "harness/build_tree.h"
#include "harness/compositor.h"
#include "harness/kwin_input.h"
#include "harness/recorder_tool.h"
#include "harness/x11_window.h"
#include "harness/xvfb_server.h"

#include <X11/Xlib.h>

namespace harness {

namespace {

// Two outputs, each an X window of this many pixels whatever its scale, one beside the other on
// the Xvfb: windows open on the first; the second is for the moves between outputs.
constexpr int output_count = 2;
constexpr int output_pixel_width = 2560;
constexpr int output_pixel_height = 1600;
constexpr const char *output_names[output_count] = {"X11-0", "X11-1"};
constexpr const char *socket_name = "wayland-kwin";

// Any user may connect: kwin runs as nobody when the harness is root, and the harness connects as
// itself.
std::string bus_config(const std::string &socket)
{
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// A scale as kwin's configuration and kscreen-doctor take it ("2", "1.5").
std::string scale_text(double scale)
{
    std::ostringstream text;
    text << scale;
    return text.str();
}

// The second output's place in the layout: right of the first.
int second_output_x(double first_scale) { return static_cast<int>(std::lround(output_pixel_width / first_scale)); }

// kwin's own store of output settings, read when it starts: without it, kwin picks scale 1 for
// outputs it knows nothing of, whatever --scale says.
std::string output_config(double first_scale, double second_scale)
{
    nlohmann::json outputs = nlohmann::json::array();
    nlohmann::json placements = nlohmann::json::array();
    const double scales[output_count] = {first_scale, second_scale};
    for (int i = 0; i < output_count; ++i) {
        outputs.push_back(
            {{"connectorName", output_names[i]},
             {"mode", {{"width", output_pixel_width}, {"height", output_pixel_height}, {"refreshRate", 60000}}},
             {"scale", scales[i]}});
        placements.push_back({{"enabled", true},
                              {"outputIndex", i},
                              {"position", {{"x", i == 0 ? 0 : second_output_x(first_scale)}, {"y", 0}}},
                              {"priority", i}});
    }
    return nlohmann::json::array({{{"name", "outputs"}, {"data", outputs}},
                                  {{"name", "setups"}, {"data", {{{"lidClosed", false}, {"outputs", placements}}}}}})
        .dump(4);
}

// Written for kwin, which may run as another user.
void write_file(const std::string &path, const std::string &text)
{
    {
        std::ofstream out(path);
        out << text;
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

// What every script starts with: a window by its id.
const char *const script_prelude = R"(
function triangleWindow(id) {
    const found = workspace.windowList().find(w => w.internalId.toString() === id);
    if (!found)
        throw new Error("no window " + id);
    return found;
}
// Gives the window's content area the size, centred on the output and on whole pixels of it, its
// title bar on the output.
function triangleCentre(w, o, width, height) {
    const f = w.frameGeometry, c = w.clientGeometry, g = o.geometry, s = o.devicePixelRatio;
    const left = c.x - f.x, top = c.y - f.y;
    const x = g.x + Math.round(Math.max(left, (g.width - width) / 2) * s) / s;
    const y = g.y + Math.round(Math.max(top, (g.height - height) / 2) * s) / s;
    w.frameGeometry = {x: x - left, y: y - top, width: width + f.width - c.width, height: height + f.height - c.height};
}
function triangleOutput(name) {
    const found = workspace.screens.find(o => o.name === name);
    if (!found)
        throw new Error("no output " + name);
    return found;
}
)";

// The windows and outputs, as kwin has them now.
const char *const list_script = R"(
return {
    windows: workspace.windowList().filter(w => w.normalWindow && !w.deleted).map(w => ({
        id: w.internalId.toString(),
        title: w.caption,
        app_id: w.resourceClass,
        client: [w.clientGeometry.x, w.clientGeometry.y, w.clientGeometry.width, w.clientGeometry.height],
        frame: [w.frameGeometry.x, w.frameGeometry.y, w.frameGeometry.width, w.frameGeometry.height],
        output: w.output.name,
        visible: !w.minimized && !w.hidden,
    })),
    outputs: workspace.screens.map(o => ({
        name: o.name,
        geometry: [o.geometry.x, o.geometry.y, o.geometry.width, o.geometry.height],
        scale: o.devicePixelRatio,
    })),
};
)";

// A JavaScript string literal.
std::string quoted(const std::string &text) { return nlohmann::json(text).dump(); }

struct Rectangle {
    double x = 0, y = 0, width = 0, height = 0;
};

Rectangle rectangle(const nlohmann::json &values)
{
    return {values.at(0).get<double>(), values.at(1).get<double>(), values.at(2).get<double>(),
            values.at(3).get<double>()};
}

// A window as the last list had it, with what the capture and the frame's buttons need.
struct Placement {
    std::string kwin_id;
    Rectangle client;
    Rectangle frame;
    int output = 0;
};

struct Output {
    Rectangle geometry;
    double scale = 1;
};

// A GVariant owned here.
struct VariantUnref {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

class KwinCompositor final : public Compositor {
public:
    // Starts Xvfb, the bus, kwin and its fake input, and waits until kwin runs scripts and has
    // both outputs; throws if it does not.
    explicit KwinCompositor(const DisplayOptions &options)
        : xvfb_({"-screen", "0",
                 std::to_string(output_pixel_width * output_count) + "x" + std::to_string(output_pixel_height) + "x24"})
    {
        const std::string &dir = runtime_dir_.path();
        const std::string config_dir = dir + "/.config";
        std::filesystem::create_directory(config_dir);
        const std::string output_file = config_dir + "/kwinoutputconfig.json";
        write_file(output_file, output_config(options.output_scale, options.second_output_scale));
        const std::string bus_socket = dir + "/bus";
        write_file(dir + "/bus.conf", bus_config(bus_socket));
        bus_address_ = "unix:path=" + bus_socket;

        const EnvironmentChanges private_session = {
            {"DISPLAY", xvfb_.display_name()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"WAYLAND_SOCKET", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"HOME", dir},
            {"XDG_RUNTIME_DIR", dir},
            {"XDG_CONFIG_HOME", config_dir},
            {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
        };
        const CommandLine bus = as_unprivileged_user(
            {DBUS_DAEMON_PATH, {"--config-file=" + dir + "/bus.conf", "--nofork", "--nopidfile"}}, {dir});
        bus_ = std::make_unique<Process>(bus.path, bus.arguments, tool_environment(private_session));
        connect_to_bus();

        EnvironmentChanges kwin_environment = private_session;
        // Any client may use kwin's restricted protocols (the fake input among them).
        kwin_environment["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
        // The US layout, whatever the harness's environment says, so that evdev codes mean US keys.
        kwin_environment["XKB_DEFAULT_LAYOUT"] = "us";
        kwin_environment["XKB_DEFAULT_VARIANT"] = std::nullopt;
        kwin_environment["XKB_DEFAULT_OPTIONS"] = std::nullopt;
        // No global shortcuts: random keys (Alt+F4, Meta+D...) go to the window, as on sway.
        const CommandLine kwin = as_unprivileged_user(
            {KWIN_PATH,
             {"--x11-display", xvfb_.display_name(), "--width", std::to_string(output_pixel_width), "--height",
              std::to_string(output_pixel_height), "--output-count", std::to_string(output_count), "--socket",
              socket_name, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"}},
            {dir, config_dir, output_file});
        kwin_ = std::make_unique<Process>(kwin.path, kwin.arguments, tool_environment(kwin_environment));

        // Ready once the socket is there and a script lists both outputs.
        const bool ready = wait_until([&] {
            if (!kwin_->running())
                return true;
            if (!std::filesystem::exists(dir + "/" + socket_name) || !name_has_owner("org.kde.KWin"))
                return false;
            try {
                windows();
                return outputs_.size() == static_cast<size_t>(output_count);
            } catch (const std::runtime_error &) {
                return false;
            }
        });
        if (!ready || !kwin_->running()) {
            const std::string error = kwin_->standard_error();
            stop();
            throw std::runtime_error(std::string("kwin (") + KWIN_PATH + ") did not start: " + error);
        }
        place_output_windows();
        input_.emplace(client_environment());
    }

    ~KwinCompositor() override { stop(); }

    std::string name() const override
    {
        return "kwin (windowed on Xvfb " + xvfb_.display_name() + ") on " + socket_name;
    }

    std::optional<std::string> lacks(Capability capability) const override
    {
        if (capability == Capability::size_hints)
            return "the kwin back end does not report the least and greatest sizes a Wayland window asks for";
        if (capability == Capability::desktop_entry_start)
            return "kwin alone starts no program from a desktop entry: Plasma's shell does";
        if (capability == Capability::content_area_kept_on_scale_change)
            return "kwin keeps a window's frame when the scale changes, and its content area follows the borders' "
                   "rounding to whole pixels (638.857 x 480 after 1.25 to 1.75)";
        return std::nullopt;
    }

    EnvironmentChanges client_environment() const override
    {
        return {
            {"WAYLAND_DISPLAY", socket_name},   {"XDG_RUNTIME_DIR", runtime_dir_.path()},
            {"WAYLAND_SOCKET", std::nullopt},   {"DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
        };
    }

    std::vector<CompositorWindow> windows() override
    {
        const nlohmann::json answer = run_script(list_script);
        std::vector<Output> outputs(output_count);
        for (const nlohmann::json &output : answer.at("outputs")) {
            const int index = output_index(output.at("name").get<std::string>());
            if (index >= 0)
                outputs[static_cast<size_t>(index)] = {rectangle(output.at("geometry")),
                                                       output.at("scale").get<double>()};
        }
        outputs_ = answer.at("outputs").size() == static_cast<size_t>(output_count) ? outputs : std::vector<Output>{};

        std::vector<CompositorWindow> found;
        placements_.clear();
        for (const nlohmann::json &entry : answer.at("windows")) {
            const std::string kwin_id = entry.at("id").get<std::string>();
            auto known = ids_.find(kwin_id);
            if (known == ids_.end())
                known = ids_.emplace(kwin_id, ids_.size() + 1).first;
            Placement placement{kwin_id, rectangle(entry.at("client")), rectangle(entry.at("frame")),
                                output_index(entry.at("output").get<std::string>())};
            CompositorWindow window;
            window.id = known->second;
            window.title = entry.value("title", "");
            window.app_id = entry.value("app_id", "");
            window.x = static_cast<int>(std::lround(placement.client.x));
            window.y = static_cast<int>(std::lround(placement.client.y));
            window.width = static_cast<int>(std::lround(placement.client.width));
            window.height = static_cast<int>(std::lround(placement.client.height));
            window.visible = entry.value("visible", false);
            found.push_back(window);
            placements_[window.id] = placement;
        }
        return found;
    }

    // At its output's scale, read from the Xvfb where that output's X window lies.
    Picture capture(const CompositorWindow &window) override
    {
        const auto placement = placements_.find(window.id);
        if (!window.visible || placement == placements_.end() || placement->second.output < 0 || outputs_.empty())
            return {};
        const Placement &where = placement->second;
        const auto [x, y, width, height] = pixel_area(where);
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > output_pixel_width ||
            y + height > output_pixel_height)
            return {};
        XConnection *connection = xvfb_.connection();
        return x11::capture_area(connection, DefaultRootWindow(connection), where.output * output_pixel_width + x, y,
                                 width, height);
    }

    // Breeze, kwin's decoration, puts the close button last on the right of the title bar, a
    // square as high as the bar: the pointer clicks its middle.
    void close(WindowId window) override
    {
        const Placement where = placement(window);
        const double title_bar = where.client.y - where.frame.y;
        if (title_bar <= 0)
            throw std::runtime_error("kwin drew no title bar on the window: its Breeze decoration "
                                     "(kwin-style-breeze) is missing");
        input_->click(where.frame.x + where.frame.width - title_bar / 2, where.frame.y + title_bar / 2);
    }

    // Centred on its output again, as kwin places a window that opens, so that it stays on show.
    void resize(WindowId window, int width, int height) override
    {
        run_script("const w = triangleWindow(" + quoted(placement(window).kwin_id) + ");\n" +
                   "triangleCentre(w, w.output, " + std::to_string(width) + ", " + std::to_string(height) + ");");
    }

    void focus(WindowId window) override
    {
        run_script("workspace.activeWindow = triangleWindow(" + quoted(placement(window).kwin_id) + ");");
    }

    // No window has the keyboard then, and the window stays where it is, on show.
    void focus_away() override { run_script("workspace.activeWindow = null;"); }

    // The first output keeps its pixels, so its size in the layout changes: the second is moved
    // to stay beside it. Returns once a script sees the new scale. kwin keeps a window's frame
    // rather than its content area, whose size then follows the borders' rounding to whole pixels.
    void set_output_scale(double scale) override
    {
        Process doctor(
            KSCREEN_DOCTOR_PATH,
            {std::string("output.") + output_names[0] + ".scale." + scale_text(scale),
             std::string("output.") + output_names[1] + ".position." + std::to_string(second_output_x(scale)) + ",0"},
            tool_environment(tool_client_environment()));
        const auto status = doctor.wait_for_exit(20s);
        if (!status || !status->exited || status->code != 0)
            throw std::runtime_error("kscreen-doctor: " + describe(status) + ": " + doctor.standard_output() +
                                     doctor.standard_error());
        const bool changed = wait_until([&] {
            windows();
            return !outputs_.empty() && outputs_[0].scale == scale;
        });
        if (!changed)
            throw std::runtime_error("kwin did not change " + std::string(output_names[0]) + "'s scale to " +
                                     scale_text(scale));
    }

    // Centred on the other output, its content area keeping its size in the layout.
    void move_window_to_output(WindowId window, int output) override
    {
        if (output < 0 || output >= output_count)
            throw std::logic_error("kwin has no output " + std::to_string(output));
        run_script("const w = triangleWindow(" + quoted(placement(window).kwin_id) + ");\n" +
                   "const o = triangleOutput(" + quoted(output_names[output]) + ");\n" +
                   "const width = w.clientGeometry.width, height = w.clientGeometry.height;\n"
                   "workspace.sendClientToScreen(w, o);\n"
                   "triangleCentre(w, o, width, height);");
    }

    // From the X window of the output windows open on, at its scale when the frames are read.
    std::unique_ptr<OutputRecorder> record_frames() override
    {
        EnvironmentChanges environment = {{"DISPLAY", xvfb_.display_name()}};
        return std::make_unique<RecorderTool>(
            built_file(X11_RECORDER_PATH), std::vector<std::string>{std::to_string(output_windows_[0])},
            "kwin's frame recorder", environment, [this](const CompositorWindow &window) -> std::optional<PixelArea> {
                const auto placement = placements_.find(window.id);
                if (placement == placements_.end() || placement->second.output != 0 || outputs_.empty())
                    return std::nullopt;
                return pixel_area(placement->second);
            });
    }

    void kill() override { kwin_->kill(); }

    void press(const std::vector<int> &codes) override { input_->press(codes); }
    void release(const std::vector<int> &codes) override { input_->release(codes); }

private:
    // Its input first; then kwin, killed: a kwin that exits on SIGTERM while a window is on show
    // leaves GLFW's program spinning, should one still run. Then the bus, then Xvfb.
    void stop()
    {
        input_.reset();
        if (kwin_)
            kwin_->kill();
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
            connection_ = nullptr;
        }
        if (bus_)
            bus_->stop();
    }

    // For kwin's clients among the harness's tools: its display, and its bus.
    EnvironmentChanges tool_client_environment() const
    {
        EnvironmentChanges environment = client_environment();
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus_address_;
        environment["HOME"] = runtime_dir_.path();
        environment["XDG_CONFIG_HOME"] = runtime_dir_.path() + "/.config";
        // kscreen-doctor reads kwin's outputs through Qt's own Wayland connection.
        environment["QT_QPA_PLATFORM"] = "wayland";
        return environment;
    }

    void connect_to_bus()
    {
        GError *error = nullptr;
        const bool connected = wait_until([&] {
            if (!bus_->running())
                return true;
            g_clear_error(&error);
            connection_ = g_dbus_connection_new_for_address_sync(
                bus_address_.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            return connection_ != nullptr;
        });
        const std::string why = error ? error->message : bus_->standard_error();
        g_clear_error(&error);
        if (!connected || !connection_)
            throw std::runtime_error(std::string("the D-Bus session bus for kwin (") + DBUS_DAEMON_PATH +
                                     ") did not start: " + why);
    }

    // A method call on the bus; its reply, or throws with D-Bus's message.
    Variant call(const char *destination, const std::string &path, const char *interface, const char *method,
                 GVariant *parameters, const char *reply_type)
    {
        GError *error = nullptr;
        GVariant *reply =
            g_dbus_connection_call_sync(connection_, destination, path.c_str(), interface, method, parameters,
                                        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (!reply) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error(std::string(interface) + "." + method + ": " + message);
        }
        return Variant(reply);
    }

    bool name_has_owner(const char *name)
    {
        const Variant reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", g_variant_new("(s)", name), "(b)");
        gboolean owned = FALSE;
        g_variant_get(reply.get(), "(b)", &owned);
        return owned != FALSE;
    }

    // Writes the script, with the prelude, and has kwin load and run it under a name of its own;
    // returns that name and the script's number on kwin's bus.
    std::pair<std::string, int> load_script(const std::string &script)
    {
        const std::string plugin = "triangle-" + std::to_string(++scripts_loaded_);
        const std::string path = runtime_dir_.path() + "/" + plugin + ".js";
        write_file(path, script_prelude + script);
        const Variant loaded = call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                    g_variant_new("(ss)", path.c_str(), plugin.c_str()), "(i)");
        gint32 id = -1;
        g_variant_get(loaded.get(), "(i)", &id);
        if (id < 0)
            throw std::runtime_error("kwin did not load the script " + path);
        call("org.kde.KWin", "/Scripting/Script" + std::to_string(id), "org.kde.kwin.Script", "run", nullptr, "()");
        return {plugin, id};
    }

    void unload_script(const std::string &plugin)
    {
        call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
             g_variant_new("(s)", plugin.c_str()), "(b)");
        std::filesystem::remove(runtime_dir_.path() + "/" + plugin + ".js");
    }

    // Runs the body of a script in kwin and returns the JSON of what it returns, once kwin has
    // run it; throws with the script's error, or when it does not run.
    nlohmann::json run_script(const std::string &body)
    {
        // kwin's print() writes a line to its log, which is kwin's standard error.
        const std::string marker = "triangle-answer " + std::to_string(scripts_loaded_ + 1) + " ";
        const auto [plugin, id] =
            load_script("(function () {\n    let answer;\n    try {\n        answer = (function () {\n" + body +
                        "\n        })();\n    } catch (error) {\n        answer = {triangle_error: String(error)};\n"
                        "    }\n    print(" +
                        quoted(marker) + " + JSON.stringify(answer === undefined ? null : answer));\n})();\n");
        std::string line;
        wait_until(
            [&] {
                const std::string log = kwin_->standard_error();
                const size_t start = log.find(marker, log_read_);
                const size_t end = start == std::string::npos ? start : log.find('\n', start);
                if (end == std::string::npos)
                    return !kwin_->running();
                line = log.substr(start + marker.size(), end - start - marker.size());
                log_read_ = end;
                return true;
            },
            10s);
        unload_script(plugin);
        if (line.empty())
            throw std::runtime_error("kwin did not run script " + std::to_string(id) + ": " + kwin_->standard_error());
        nlohmann::json answer = nlohmann::json::parse(line);
        if (answer.is_object() && answer.contains("triangle_error"))
            throw std::runtime_error("kwin's script failed: " + answer["triangle_error"].get<std::string>());
        return answer;
    }

    static int output_index(const std::string &name)
    {
        for (int i = 0; i < output_count; ++i)
            if (name == output_names[i])
                return i;
        return -1;
    }

    // Where the window's content area lies in its output's pixels. kwin draws it snapped to whole
    // pixels, and where its edge falls half-way between two (at scale 1.75 a window at x 411.14
    // starts at 719.5) takes one or the other: the one whose pixel matches its neighbour inside,
    // not the frame's border outside, on show now.
    PixelArea pixel_area(const Placement &where)
    {
        const Output &output = outputs_[static_cast<size_t>(where.output)];
        const double x = (where.client.x - output.geometry.x) * output.scale;
        const double y = (where.client.y - output.geometry.y) * output.scale;
        const int width = static_cast<int>(std::lround(where.client.width * output.scale));
        const int height = static_cast<int>(std::lround(where.client.height * output.scale));
        XConnection *connection = xvfb_.connection();
        const int left_of_output = where.output * output_pixel_width;
        const auto first_pixel = [&](double at, bool across) {
            if (std::abs(at - std::floor(at) - 0.5) > 1e-6)
                return static_cast<int>(std::lround(at));
            const int lower = static_cast<int>(std::floor(at));
            const Picture pair = across
                                     ? x11::capture_area(connection, DefaultRootWindow(connection),
                                                         left_of_output + lower, static_cast<int>(y) + height / 2, 2, 1)
                                     : x11::capture_area(connection, DefaultRootWindow(connection),
                                                         left_of_output + static_cast<int>(x) + width / 2, lower, 1, 2);
            const bool same = pair.pixels.size() == 2 && pair.pixels[0].red == pair.pixels[1].red &&
                              pair.pixels[0].green == pair.pixels[1].green &&
                              pair.pixels[0].blue == pair.pixels[1].blue;
            return same ? lower : lower + 1;
        };
        return {first_pixel(x, true), first_pixel(y, false), width, height};
    }

    // Where the window was at the last list, listing again if it was not there.
    Placement placement(WindowId window)
    {
        if (placements_.find(window) == placements_.end())
            windows();
        const auto found = placements_.find(window);
        if (found == placements_.end())
            throw std::runtime_error("kwin has no window " + std::to_string(window));
        return found->second;
    }

    // kwin opens each output as an X window at the Xvfb's corner, in the order of their names:
    // they are laid side by side, so that each can be read.
    void place_output_windows()
    {
        XConnection *connection = xvfb_.connection();
        std::vector<XWindow> found;
        wait_until([&] {
            found.clear();
            const WindowMayVanish may_vanish(connection);
            ::Window root = 0;
            ::Window parent = 0;
            ::Window *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count; ++i) {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(connection, children[i], &attributes) &&
                        attributes.width == output_pixel_width && attributes.height == output_pixel_height)
                        found.push_back(children[i]);
                }
                XFree(children);
            }
            return found.size() == static_cast<size_t>(output_count);
        });
        if (found.size() != static_cast<size_t>(output_count))
            throw std::runtime_error("kwin did not open " + std::to_string(output_count) + " outputs on Xvfb " +
                                     xvfb_.display_name());
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size(); ++i)
            XMoveWindow(connection, found[i], static_cast<int>(i) * output_pixel_width, 0);
        XSync(connection, False);
        output_windows_ = found;
    }

    TempDir runtime_dir_;
    XvfbServer xvfb_;
    std::string bus_address_;
    std::unique_ptr<Process> bus_;
    GDBusConnection *connection_ = nullptr;
    std::unique_ptr<Process> kwin_;
    // Made once kwin runs, and ended before it.
    std::optional<KwinFakeInput> input_;

    unsigned long scripts_loaded_ = 0;
    // How far kwin's log has been read for the scripts' answers.
    size_t log_read_ = 0;
    // kwin's window ids (UUIDs), numbered as the harness numbers windows.
    std::map<std::string, WindowId> ids_;
    std::map<WindowId, Placement> placements_;
    // By output index; empty until a list has seen both.
    std::vector<Output> outputs_;
    // The X windows kwin draws its outputs into, by output index.
    std::vector<XWindow> output_windows_;
};

} // namespace

std::unique_ptr<Compositor> start_kwin(const DisplayOptions &options)
{
    return std::make_unique<KwinCompositor>(options);
}

} // namespace harness
