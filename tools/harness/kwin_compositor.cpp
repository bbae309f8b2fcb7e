// SPDX-License-Identifier: MIT
// The kwin compositor: kwin_wayland as an unprivileged user, in windowed mode on a private Xvfb,
// with a private session bus of its own (private_session). Its windows are read and moved by the
// harness's KWin script (kwin_script.js), loaded over D-Bus, which answers through an object the
// harness serves on that bus; output scales are set with kscreen-doctor; keys and clicks come from
// kwin's fake input; pictures are read from the Xvfb that kwin draws its outputs on.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "harness/build_tree.h"
#include "harness/compositor.h"
#include "harness/kwin_input.h"
#include "harness/kwin_replies.h"
#include "harness/private_session.h"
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

// The object the harness serves for its script, which names it too: the script asks it for its
// request, and gives it the answer.
constexpr const char *harness_name = "local.TriangleRendering.KwinHarness";
constexpr const char *harness_path = "/local/TriangleRendering/KwinHarness";
constexpr const char *harness_interface = R"(<node>
  <interface name="local.TriangleRendering.KwinHarness">
    <method name="Request">
      <arg name="request" type="s" direction="out"/>
    </method>
    <method name="Answer">
      <arg name="number" type="s" direction="in"/>
      <arg name="error" type="s" direction="in"/>
      <arg name="answer" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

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

// A window as the last list had it, with what the capture and the frame's buttons need.
struct Placement {
    std::string kwin_id;
    KwinRectangle client;
    KwinRectangle frame;
    int output = 0;
};

struct Output {
    KwinRectangle geometry;
    double scale = 1;
};

// A script's answer, as it gave it.
struct Answer {
    std::string error;
    std::string json;
};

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
        // Read by kwin, which may run as another user, from the runtime folder it is given.
        std::filesystem::copy_file(KWIN_SCRIPT_PATH, script_path());
        std::filesystem::permissions(script_path(), std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::add);

        const EnvironmentChanges session_environment = {
            {"DISPLAY", xvfb_.display_name()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"WAYLAND_SOCKET", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"HOME", dir},
            {"XDG_RUNTIME_DIR", dir},
            {"XDG_CONFIG_HOME", config_dir},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/bus"},
        };
        // A bus that starts none of the machine's session services: kwin needs none of them.
        session_ = std::make_unique<PrivateSession>(dir + "/bus", session_environment, BusKind::isolated_session, true);
        script_calls_ = [this](const std::string &method, GVariant *parameters) {
            return script_call(method, parameters);
        };
        session_->serve(harness_name, harness_path, harness_interface, &script_calls_);

        EnvironmentChanges kwin_environment = session_environment;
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
            if (!std::filesystem::exists(dir + "/" + socket_name) || !session_->name_has_owner("org.kde.KWin"))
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
        const KwinLayout layout = kwin_layout(run_script({{"operation", "list"}}));
        std::vector<Output> outputs(output_count);
        for (const KwinOutput &output : layout.outputs) {
            const int index = output_index(output.name);
            if (index >= 0)
                outputs[static_cast<size_t>(index)] = {output.geometry, output.scale};
        }
        outputs_ = layout.outputs.size() == static_cast<size_t>(output_count) ? outputs : std::vector<Output>{};

        std::vector<CompositorWindow> found;
        placements_.clear();
        for (const KwinWindow &entry : layout.windows) {
            auto known = ids_.find(entry.id);
            if (known == ids_.end())
                known = ids_.emplace(entry.id, ids_.size() + 1).first;
            CompositorWindow window;
            window.id = known->second;
            window.title = entry.title;
            window.app_id = entry.app_id;
            window.x = static_cast<int>(std::lround(entry.client.x));
            window.y = static_cast<int>(std::lround(entry.client.y));
            window.width = static_cast<int>(std::lround(entry.client.width));
            window.height = static_cast<int>(std::lround(entry.client.height));
            window.visible = entry.visible;
            found.push_back(window);
            placements_[window.id] = {entry.id, entry.client, entry.frame, output_index(entry.output)};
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
        run_script(
            {{"operation", "resize"}, {"window", placement(window).kwin_id}, {"width", width}, {"height", height}});
    }

    void focus(WindowId window) override
    {
        run_script({{"operation", "focus"}, {"window", placement(window).kwin_id}});
    }

    // No window has the keyboard then, and the window stays where it is, on show.
    void focus_away() override { run_script({{"operation", "focus_away"}}); }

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
        run_script(
            {{"operation", "move_to_output"}, {"window", placement(window).kwin_id}, {"output", output_names[output]}});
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
        session_.reset();
    }

    // For kwin's clients among the harness's tools: its display, and its bus.
    EnvironmentChanges tool_client_environment() const
    {
        EnvironmentChanges environment = client_environment();
        environment["DBUS_SESSION_BUS_ADDRESS"] = session_->address();
        environment["HOME"] = runtime_dir_.path();
        environment["XDG_CONFIG_HOME"] = runtime_dir_.path() + "/.config";
        // kscreen-doctor reads kwin's outputs through Qt's own Wayland connection.
        environment["QT_QPA_PLATFORM"] = "wayland";
        return environment;
    }

    std::string script_path() const { return runtime_dir_.path() + "/kwin_script.js"; }

    // The script's calls to the harness's object: the request it is loaded for, and its answer.
    GVariant *script_call(const std::string &method, GVariant *parameters)
    {
        if (request_.empty())
            throw std::runtime_error("no request is waiting for a script");
        if (method == "Request")
            return g_variant_new("(s)", request_.c_str());
        const char *number = nullptr;
        const char *error = nullptr;
        const char *json = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &number, &error, &json);
        if (number == std::to_string(requests_))
            answer_ = Answer{error, json};
        return nullptr;
    }

    // Has kwin load and run the script for the request, under a name of its own, and returns the
    // JSON of its answer once the script has given it; throws with the script's error, or when it
    // does not answer.
    std::string run_script(nlohmann::json request)
    {
        const std::string number = std::to_string(++requests_);
        request["number"] = number;
        request_ = request.dump();
        answer_.reset();
        const std::string plugin = "triangle-" + number;
        const Variant loaded = session_->call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                              g_variant_new("(ss)", script_path().c_str(), plugin.c_str()), "(i)");
        gint32 id = -1;
        g_variant_get(loaded.get(), "(i)", &id);
        if (id < 0)
            throw std::runtime_error("kwin did not load its script " + script_path());
        session_->call("org.kde.KWin", "/Scripting/Script" + std::to_string(id), "org.kde.kwin.Script", "run");
        wait_until(
            [&] {
                session_->pump();
                return answer_ || !kwin_->running();
            },
            10s);
        request_.clear();
        if (!kwin_->running())
            throw std::runtime_error("kwin ended while its script ran: " + kwin_->standard_error());
        session_->call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                       g_variant_new("(s)", plugin.c_str()), "(b)");
        if (!answer_)
            throw std::runtime_error("kwin's script gave no answer to request " + number + ": " +
                                     kwin_->standard_error());
        if (!answer_->error.empty())
            throw std::runtime_error("kwin's script failed: " + answer_->error);
        return answer_->json;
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
    // Outlives the session that calls it.
    MethodHandler script_calls_;
    std::unique_ptr<PrivateSession> session_;
    std::unique_ptr<Process> kwin_;
    // Made once kwin runs, and ended before it.
    std::optional<KwinFakeInput> input_;

    // The request a script is loaded for (empty between requests), its number, and its answer.
    std::string request_;
    unsigned long requests_ = 0;
    std::optional<Answer> answer_;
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
