// SPDX-License-Identifier: MIT
// The sway compositor: headless sway as an unprivileged user, its tree read from swaymsg's JSON
// (sway_tree), its commands through swaymsg, pictures from grim (wlr-screencopy) as PNG, keys
// from the wlroots virtual keyboard, frames recorded by tools/screencopy_recorder.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "harness/build_tree.h"
#include "harness/compositor.h"
#include "harness/recorder_tool.h"
#include "harness/sway_keyboard.h"
#include "harness/sway_tree.h"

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
        if (capability == Capability::desktop_entry_start)
            return "sway starts no program from a desktop entry (its launchers, dmenu or wofi, are programs of "
                   "their own) and matches no window to one";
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
        const TempDir files;
        const std::string png = files.path() + "/window.png";
        Process grim(GRIM_PATH, {"-t", "png", "-l", "0", "-s", scale.str(), "-g", geometry, png},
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

    // Of the output windows open on, at its scale when the frames are read.
    std::unique_ptr<OutputRecorder> record_frames() override
    {
        return std::make_unique<RecorderTool>(
            built_file(SCREENCOPY_RECORDER_PATH), std::vector<std::string>{outputs[0]}, "sway's frame recorder",
            client_environment(), [this](const CompositorWindow &window) -> std::optional<PixelArea> {
                if (window.x >= output_width)
                    return std::nullopt;
                const auto pixels = [&](int length) {
                    return static_cast<int>(std::lround(length * output_scales_[0]));
                };
                return PixelArea{pixels(window.x), pixels(window.y), pixels(window.width), pixels(window.height)};
            });
    }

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
