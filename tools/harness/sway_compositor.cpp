// SPDX-License-Identifier: MIT
// The sway compositor: headless sway as an unprivileged user, its tree read from swaymsg's JSON
// (sway_tree), its commands through swaymsg, pictures from grim (wlr-screencopy) as PNG, keys
// from the wlroots virtual keyboard.
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "harness/compositor.h"
#include "harness/sway_keyboard.h"
#include "harness/sway_tree.h"

namespace harness {

namespace {

// Two outputs: windows open on the first; the second holds the workspace the focus is moved to,
// so that the window losing the focus stays on show (a window on a hidden workspace gets no
// frame callbacks, and the program's swap waits for one).
constexpr const char *window_output = "HEADLESS-1";
constexpr const char *other_output = "HEADLESS-2";

// Windows float where they open, undecorated, so that a window's rectangle in the layout is its
// content area. No Xwayland: the program under test must be a Wayland client.
const char *const sway_config = R"(# Written by the test harness.
xwayland disable
output HEADLESS-2 resolution 320x240 position 3000 0
workspace 1 output HEADLESS-1
workspace 2 output HEADLESS-2
default_border none
default_floating_border none
for_window [shell="xdg_shell"] floating enable
focus_follows_mouse no
)";

// The windows' output: 1024 x 768 in the layout at any scale.
std::string window_output_settings(int scale)
{
    return std::string("output ") + window_output + " resolution " + std::to_string(1024 * scale) + "x" +
           std::to_string(768 * scale) + " scale " + std::to_string(scale) + " position 0 0";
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
    // Starts sway, the windows' output at the scale, and its keyboard, and waits until it takes
    // connections and commands; throws if it does not.
    explicit SwayCompositor(int output_scale) : output_scale_(output_scale)
    {
        const std::string &dir = runtime_dir_.path();
        const std::string config = dir + "/config";
        {
            std::ofstream out(config);
            out << sway_config << window_output_settings(output_scale) << "\n";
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
                const std::string outputs = swaymsg({"-t", "get_outputs", "-r"});
                return outputs.find(window_output) != std::string::npos &&
                       outputs.find(other_output) != std::string::npos;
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
        this->command(std::string("focus output ") + window_output);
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
        if (capability == Capability::fractional_output_scale || capability == Capability::outputs_of_two_scales)
            return "the sway back end does not make it yet";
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

    std::vector<CompositorWindow> windows() override { return sway_tree_windows(swaymsg({"-t", "get_tree", "-r"})); }

    // At the windows' output's scale.
    Picture capture(const CompositorWindow &window) override
    {
        if (!window.visible || window.width <= 0 || window.height <= 0)
            return {};
        const std::string geometry = std::to_string(window.x) + "," + std::to_string(window.y) + " " +
                                     std::to_string(window.width) + "x" + std::to_string(window.height);
        const TempDir files;
        const std::string png = files.path() + "/window.png";
        Process grim(GRIM_PATH, {"-t", "png", "-l", "0", "-s", std::to_string(output_scale_), "-g", geometry, png},
                     tool_environment(client_environment()));
        const auto status = grim.wait_for_exit(10s);
        if (!status || !status->exited || status->code != 0)
            return {};
        return load_png(png);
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

    void focus_away() override { command(std::string("focus output ") + other_output); }

    // The output's size in the layout stays as it was.
    void set_output_scale(double scale) override
    {
        command(window_output_settings(static_cast<int>(scale)));
        output_scale_ = static_cast<int>(scale);
    }

    void move_window_to_output(WindowId, int) override
    {
        throw std::logic_error("the sway back end does not move windows between outputs yet (see lacks())");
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
    int output_scale_;
    // Made once sway runs, and ended before it.
    std::optional<VirtualKeyboard> keyboard_;
};

} // namespace

std::unique_ptr<Compositor> start_sway(const DisplayOptions &options)
{
    return std::make_unique<SwayCompositor>(static_cast<int>(options.output_scale));
}

} // namespace harness
