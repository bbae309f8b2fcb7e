// SPDX-License-Identifier: MIT
// The sway compositor: headless sway as an unprivileged user, its tree read from swaymsg's JSON
// (nlohmann's parser), its commands through swaymsg, pictures from grim (wlr-screencopy), keys
// from the wlroots virtual keyboard.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "harness/compositor.h"
#include "harness/sway_keyboard.h"

namespace harness {

namespace {

// Two outputs, side by side, each 1024 x 768 in the layout at any scale: windows open on the
// first; the second holds the workspace the focus is moved to, so that the window losing the
// focus stays on show (a window on a hidden workspace gets no frame callbacks, and the program's
// swap waits for one), and takes a window moved there.
constexpr const char *outputs[] = {"HEADLESS-1", "HEADLESS-2"};
constexpr int output_width = 1024;
constexpr int output_height = 768;

// Windows float where they open, undecorated, so that a window's rectangle in the layout is its
// content area. No Xwayland: the program under test must be a Wayland client.
const char *const sway_config = R"(# Written by the test harness.
xwayland disable
workspace 1 output HEADLESS-1
workspace 2 output HEADLESS-2
default_border none
default_floating_border none
for_window [shell="xdg_shell"] floating enable
focus_follows_mouse no
)";

// The output numbered (0 or 1) at the scale, in its place in the layout.
std::string output_settings(int output, double scale)
{
    std::ostringstream settings;
    settings << "output " << outputs[output] << " resolution " << std::lround(output_width * scale) << "x"
             << std::lround(output_height * scale) << " scale " << scale << " position " << output * output_width
             << " 0";
    return settings.str();
}

// A member of a JSON object when it is a string (a title may be null), else empty.
std::string text_member(const nlohmann::json &object, const char *name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A rectangle member's coordinate, 0 when it has none.
int coordinate(const nlohmann::json &object, const char *rectangle, const char *name)
{
    const auto found = object.find(rectangle);
    return found != object.end() ? found->value(name, 0) : 0;
}

// Collects the views (nodes with a shell) of the tree, floating ones included.
void collect_windows(const nlohmann::json &node, std::vector<CompositorWindow> &windows)
{
    if (node.contains("shell")) {
        CompositorWindow window;
        window.id = node.value("id", WindowId{0});
        window.title = text_member(node, "name");
        window.app_id = text_member(node, "app_id");
        // The container's content area: sway keeps a floating one the size its client draws.
        // ("geometry" is the size the window first asked for, never updated.)
        window.x = coordinate(node, "rect", "x") + coordinate(node, "window_rect", "x");
        window.y = coordinate(node, "rect", "y") + coordinate(node, "window_rect", "y");
        window.width = coordinate(node, "window_rect", "width");
        window.height = coordinate(node, "window_rect", "height");
        window.visible = node.value("visible", false);
        windows.push_back(window);
    }
    for (const char *children : {"nodes", "floating_nodes"})
        if (const auto list = node.find(children); list != node.end())
            for (const nlohmann::json &child : *list)
                collect_windows(child, windows);
}

// A binary PPM (P6) as grim writes it; an empty picture when it is not one.
Picture parse_ppm(const std::string &data)
{
    std::istringstream in(data);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0)
        return {};
    in.get(); // the one whitespace character before the samples
    const auto start = static_cast<size_t>(in.tellg());
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (data.size() < start + count * 3)
        return {};
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto *sample = reinterpret_cast<const unsigned char *>(data.data() + start + i * 3);
        picture.pixels.push_back({sample[0], sample[1], sample[2]});
    }
    return picture;
}

// The first entry of the directory whose name passes the test.
std::string find_entry(const std::string &directory, bool (*matches)(const std::string &))
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        if (matches(name))
            return name;
    }
    return {};
}

bool is_wayland_socket(const std::string &name)
{
    return name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos;
}

bool is_ipc_socket(const std::string &name)
{
    return name.rfind("sway-ipc.", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
}

class SwayCompositor final : public Compositor {
public:
    // Starts sway, its outputs at the options' scales, and its keyboard, and waits until it takes
    // connections and commands; throws if it does not.
    explicit SwayCompositor(const DisplayOptions &options)
        : output_scales_{options.output_scale, options.second_output_scale}
    {
        const std::string &dir = runtime_dir_.path();
        const std::string config = dir + "/config";
        {
            std::ofstream out(config);
            out << sway_config;
            for (int output = 0; output < 2; ++output)
                out << output_settings(output, output_scales_[output]) << "\n";
            if (!out)
                throw std::runtime_error("cannot write sway's configuration to " + config);
        }

        // Its runtime directory is its own and no one else's, as sway requires.
        const CommandLine command = as_unprivileged_user({SWAY_PATH, {"-c", config}}, {dir, config});
        sway_ = std::make_unique<Process>(command.path, command.arguments,
                                          tool_environment({
                                              {"DISPLAY", std::nullopt},
                                              {"WAYLAND_DISPLAY", std::nullopt},
                                              {"WAYLAND_SOCKET", std::nullopt},
                                              {"SWAYSOCK", std::nullopt},
                                              {"I3SOCK", std::nullopt},
                                              {"HOME", dir},
                                              {"XDG_RUNTIME_DIR", dir},
                                              {"WLR_BACKENDS", "headless"},
                                              {"WLR_HEADLESS_OUTPUTS", "2"},
                                              {"WLR_RENDERER", "pixman"},
                                              {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                          }));

        // Ready once both sockets are there and sway answers on the second with both outputs.
        const bool ready = wait_until([&] {
            if (!sway_->running())
                return true;
            if (socket_name_.empty())
                socket_name_ = find_entry(dir, is_wayland_socket);
            if (ipc_socket_.empty()) {
                const std::string name = find_entry(dir, is_ipc_socket);
                if (!name.empty())
                    ipc_socket_ = dir + "/" + name;
            }
            if (socket_name_.empty() || ipc_socket_.empty())
                return false;
            try {
                const std::string listed = swaymsg({"-t", "get_outputs", "-r"});
                return listed.find(outputs[0]) != std::string::npos && listed.find(outputs[1]) != std::string::npos;
            } catch (const std::runtime_error &) {
                return false;
            }
        });
        if (!ready || !sway_->running()) {
            const std::string error = sway_->standard_error();
            sway_->stop();
            throw std::runtime_error(std::string("sway (") + SWAY_PATH + ") did not start: " + error);
        }
        // Windows open on the focused output: sway 1.10 starts with the other one focused.
        this->command(std::string("focus output ") + outputs[0]);
        keyboard_.emplace(client_environment());
    }

    // Its keyboard first; then sway, which removes its sockets, then its runtime directory.
    ~SwayCompositor() override
    {
        keyboard_.reset();
        sway_->stop();
    }

    std::string name() const override { return "headless sway on " + socket_name_; }

    std::optional<std::string> lacks(Capability capability) const override
    {
        if (capability == Capability::size_hints)
            return "sway does not report the least and greatest sizes a Wayland window asks for";
        return std::nullopt;
    }

    EnvironmentChanges client_environment() const override
    {
        return {
            {"WAYLAND_DISPLAY", socket_name_},  {"XDG_RUNTIME_DIR", runtime_dir_.path()},
            {"WAYLAND_SOCKET", std::nullopt},   {"DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
        };
    }

    std::vector<CompositorWindow> windows() override
    {
        const std::string tree = swaymsg({"-t", "get_tree", "-r"});
        std::vector<CompositorWindow> found;
        collect_windows(nlohmann::json::parse(tree), found);
        return found;
    }

    // At the scale of the output the window is on. At a fractional scale too, grim writes the
    // output's pixels as they are: 960 x 720 of them for 640 x 480 at 1.5.
    Picture capture(const CompositorWindow &window) override
    {
        if (!window.visible || window.width <= 0 || window.height <= 0)
            return {};
        const std::string geometry = std::to_string(window.x) + "," + std::to_string(window.y) + " " +
                                     std::to_string(window.width) + "x" + std::to_string(window.height);
        std::ostringstream scale;
        scale << output_scales_[window.x >= output_width ? 1 : 0];
        Process grim(GRIM_PATH, {"-t", "ppm", "-s", scale.str(), "-g", geometry, "-"},
                     tool_environment(client_environment()));
        const auto status = grim.wait_for_exit(10s);
        if (!status || !status->exited || status->code != 0)
            return {};
        return parse_ppm(grim.standard_output());
    }

    void close(WindowId window) override { command_on(window, "kill"); }

    void resize(WindowId window, int width, int height) override
    {
        // Centred again, as sway places a window that opens: sway may move a floating window it
        // resizes, and one off every output gets no frame callbacks, so its swap waits.
        command_on(window, "resize set width " + std::to_string(width) + " px height " + std::to_string(height) +
                               " px, move position center");
    }

    void focus(WindowId window) override { command_on(window, "focus"); }

    void focus_away() override { command(std::string("focus output ") + outputs[1]); }

    // The output's size in the layout stays as it was.
    void set_output_scale(double scale) override
    {
        command(output_settings(0, scale));
        output_scales_[0] = scale;
    }

    // To the workspace on show there; sway centres a floating window that changes output.
    void move_window_to_output(WindowId window, int output) override
    {
        command_on(window, std::string("move container to output ") + outputs[output]);
    }

    void kill() override { sway_->kill(); }

    void press(const std::vector<int> &codes) override { keyboard_->press(codes); }
    void release(const std::vector<int> &codes) override { keyboard_->release(codes); }

private:
    // Runs swaymsg with the arguments; its standard output, or throws with what went wrong.
    std::string swaymsg(const std::vector<std::string> &arguments)
    {
        std::vector<std::string> all = {"-s", ipc_socket_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Process run(SWAYMSG_PATH, all, tool_environment(client_environment()));
        const auto status = run.wait_for_exit(10s);
        if (!status || !status->exited || status->code != 0)
            throw std::runtime_error("swaymsg " + arguments.back() + ": " + describe(status) + ": " +
                                     run.standard_output() + run.standard_error());
        return run.standard_output();
    }

    // Runs a sway command; throws when sway does not carry it out.
    void command(const std::string &command) { swaymsg({"--", command}); }
    // A command on the one window, by its container id.
    void command_on(WindowId window, const std::string &command)
    {
        this->command("[con_id=" + std::to_string(window) + "] " + command);
    }

    TempDir runtime_dir_;
    std::unique_ptr<Process> sway_;
    std::string socket_name_;
    std::string ipc_socket_;
    double output_scales_[2];
    // Made once sway runs, and ended before it.
    std::optional<VirtualKeyboard> keyboard_;
};

} // namespace

std::unique_ptr<Compositor> start_sway(const DisplayOptions &options)
{
    return std::make_unique<SwayCompositor>(options);
}

} // namespace harness
