// SPDX-License-Identifier: MIT
// The gnome-shell compositor: GNOME's shell, headless, as Debian's GNOME session runs it, with a
// session bus, a stand-in system bus, PipeWire and WirePlumber of its own, all in one runtime
// folder. Its windows are listed through the shell's Introspect; what Introspect does not say or
// do (where a window is, focus, resize, a move to another monitor) goes through the shell's Eval;
// the monitors, keys, the pointer, the pictures and the frame recorder through mutter's own
// interfaces (mutter_desktop). D-Bus through the private session (GDBus).
//
// Who may call what: Introspect and Screenshot answer only callers that own one of a few names
// (the portals' back ends, gnome-screenshot, the settings daemon), and Eval answers no one, unless
// the shell runs in unsafe mode; mutter's DisplayConfig, RemoteDesktop and ScreenCast answer any
// client of the session bus. The shell is started in unsafe mode (--unsafe-mode, the switch that
// gnome-shell's own tests and Looking Glass use; the top bar then shows its indicator): owning a
// portal's name to pass the check would be posing as the portal.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/build_tree.h"
#include "harness/compositor.h"
#include "harness/gnome_shell_replies.h"
#include "harness/mutter_desktop.h"
#include "harness/private_session.h"

namespace harness {

namespace {

// Two monitors of this size: windows open on the first; the second takes a window moved there.
// Its pixels give whole layout sizes at scales 1, 1.25, 1.5, 1.75 and 2 (2520 x 1890 to
// 1260 x 945), so that mutter offers each of them exactly (at 1920 x 1440 its nearest to 1.75 is
// 1.7518, which leaves no pixel of the window whole), each room for an 800 x 600 window, its title
// bar and the shell's top bar. The shell draws a window on whole pixels of its monitor wherever
// it is in the layout (at 1.25 a content area at y 551, pixel 688.75, starts on pixel 689), so the
// harness leaves windows where the shell puts them.
constexpr int monitor_width = 2520;
constexpr int monitor_height = 1890;
constexpr size_t monitor_count = 2;
// The scales above 1 that the monitors offer exactly.
constexpr double fractional_scales[] = {1.25, 1.5, 1.75};

// Not wayland-0, the name libwayland falls back on without WAYLAND_DISPLAY: a test that starts the
// program without a display must not find this one.
constexpr const char *socket_name = "wayland-1";

constexpr const char *shell_name = "org.gnome.Shell";
constexpr const char *introspect_name = "org.gnome.Shell.Introspect";

// The user's own settings, as a user who turned animations off in Settings (Accessibility),
// notification banners off (Do Not Disturb), and picked a plain background. A fresh session's
// notices ("Screen Lock disabled", and, as root, "Logged in as a privileged user") would otherwise
// stay over the top of the primary monitor for as long as the seat is idle, as it is between a
// test's events; Debian's background is a picture the shell renders for each monitor at every
// start, a tenth of its start on two cores. What Debian's GNOME session gives by itself (the
// logical layout, fractional scales) is left to its schemas' override for XDG_CURRENT_DESKTOP=GNOME.
constexpr const char *user_settings = "[org/gnome/desktop/interface]\n"
                                      "enable-animations=false\n"
                                      "[org/gnome/desktop/notifications]\n"
                                      "show-banners=false\n"
                                      "[org/gnome/desktop/background]\n"
                                      "picture-uri=''\n"
                                      "picture-uri-dark=''\n";

// The session's cache folder, kept in the build tree from one test to the next, as a returning
// user's is from one login to the next: Mesa's compiled shaders in it make the shell's start a
// quarter shorter on two cores. Mesa's cache and GStreamer's registry take writers side by side.
constexpr const char *cache_folder = "tests/gnome-shell-cache";

// Where the session finds desktop entries and programs: a prefix of the runtime folder's first (its
// share/ and bin/), as a desktop finds /usr/local's before the system's.
EnvironmentChanges installed_prefix_environment(const std::string &prefix)
{
    const char *data_dirs = std::getenv("XDG_DATA_DIRS");
    const char *path = std::getenv("PATH");
    return {
        {"XDG_DATA_DIRS", prefix + "/share:" + (data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share")},
        {"PATH", prefix + "/bin:" + (path && *path ? path : "/usr/bin:/bin")}};
}

// Whether the shell has the pointer on the window (w, as on_window gives it), or on one of its
// surfaces.
constexpr const char *pointer_on_window_script = R"(
const seat = global.stage.context.get_backend().get_default_seat();
let under = global.stage.get_device_actor(seat.get_pointer(), null);
while (under && under !== w.get_compositor_private())
    under = under.get_parent();
under !== null;
)";

// A JavaScript string literal.
std::string quoted(const std::string &text) { return nlohmann::json(text).dump(); }

// What a script on one window starts with: the window by its id, and a timestamp as mutter takes
// one for a request that no event brought.
std::string on_window(WindowId id, const std::string &body)
{
    return "const w = global.display.list_all_windows().find(w => String(w.get_id()) === " +
           quoted(std::to_string(id)) + ");\n" + "if (!w) throw new Error('no window " + std::to_string(id) + "');\n" +
           "const time = global.display.get_current_time_roundtrip();\n" + body;
}

class GnomeShellCompositor final : public Compositor {
public:
    explicit GnomeShellCompositor(const DisplayOptions &options)
    {
        const std::string &dir = runtime_dir_.path();
        const std::string settings = dir + "/config/glib-2.0/settings";
        std::filesystem::create_directories(settings);
        std::filesystem::create_directories(built_file(cache_folder));
        // Made before the shell starts, so that it watches them for what is installed.
        std::filesystem::create_directories(prefix() + "/share/applications");
        std::filesystem::create_directories(prefix() + "/bin");
        {
            std::ofstream out(settings + "/keyfile");
            out << user_settings;
            if (!out)
                throw std::runtime_error("cannot write the shell's settings in " + settings);
        }
        // The session's environment, as the shell and whatever its bus starts get it: every folder
        // but the cache the runtime folder's, and no other display.
        EnvironmentChanges environment = tool_environment({
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", socket_name},
            {"WAYLAND_SOCKET", std::nullopt},
            {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
            {"XDG_RUNTIME_DIR", dir},
            {"HOME", dir},
            {"XDG_CONFIG_HOME", dir + "/config"},
            {"XDG_STATE_HOME", dir + "/state"},
            {"XDG_DATA_HOME", dir + "/data"},
            {"XDG_CACHE_HOME", built_file(cache_folder)},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"XDG_SESSION_DESKTOP", "gnome"},
            {"XDG_SESSION_TYPE", "wayland"},
            {"GSETTINGS_BACKEND", "keyfile"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/bus"},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir + "/system_bus"},
        });
        environment.merge(installed_prefix_environment(prefix()));
        system_bus_ = std::make_unique<BusDaemon>(dir + "/system_bus", BusKind::system, environment);
        session_ = std::make_unique<PrivateSession>(dir + "/bus", environment);
        pipewire_ = std::make_unique<Process>(PIPEWIRE_PATH, std::vector<std::string>{}, environment);
        if (!wait_until([&] { return !pipewire_->running() || std::filesystem::exists(dir + "/pipewire-0"); }) ||
            !pipewire_->running())
            fail("pipewire (" PIPEWIRE_PATH ") did not start", *pipewire_);
        // It links a picture's reader to the shell's stream.
        wireplumber_ = std::make_unique<Process>(WIREPLUMBER_PATH, std::vector<std::string>{}, environment);

        std::vector<std::string> arguments = {"--headless", "--wayland", "--no-x11", "--unsafe-mode",
                                              std::string("--wayland-display=") + socket_name};
        for (size_t i = 0; i < monitor_count; ++i)
            arguments.push_back("--virtual-monitor=" + std::to_string(monitor_width) + "x" +
                                std::to_string(monitor_height));
        shell_ = std::make_unique<Process>(GNOME_SHELL_PATH, arguments, environment);

        // Started once its start-up is over: the shell then shows the overview, as at every login,
        // and the user leaves it for the desktop, where the program's window will open.
        const bool started = wait_until(
            [&] {
                try {
                    return !shell_->running() || eval("Main.layoutManager._startingUp") == "false";
                } catch (const std::runtime_error &) {
                    return false;
                }
            },
            60s);
        if (!started || !shell_->running())
            fail("gnome-shell (" GNOME_SHELL_PATH ") did not start", *shell_);
        if (!wait_until([&] { return eval("Main.overview.hide(); Main.overview.visible") == "false"; }))
            fail("gnome-shell did not leave its overview", *shell_);

        desktop_.emplace(*session_, dir, socket_name, monitor_count, monitor_width, monitor_height);
        desktop_->lay_out({options.output_scale, options.second_output_scale});
    }

    // The shell first, ending the RemoteDesktop session, then what it ran on.
    ~GnomeShellCompositor() override
    {
        for (Process *process : {shell_.get(), wireplumber_.get(), pipewire_.get()})
            if (process)
                process->stop();
        desktop_.reset();
        session_.reset();
        system_bus_.reset();
    }

    std::string name() const override { return std::string("headless gnome-shell on ") + socket_name; }

    std::optional<std::string> lacks(Capability capability) const override
    {
        if (capability == Capability::size_hints)
            return "neither Introspect nor the shell's windows say the least and greatest sizes a Wayland window "
                   "asks for";
        if (capability == Capability::exact_window_border_at_quarter_scales)
            return "at 1.25 and 1.75 gnome-shell mixes the window's bottom row with what lies beneath it, the "
                   "window on whole pixels all the same";
        if (capability == Capability::fractional_output_scale)
            for (const double scale : fractional_scales)
                if (!desktop_->offers(scale))
                    return "gnome-shell offers no scale " + nlohmann::json(scale).dump() + " at " +
                           std::to_string(monitor_width) + " x " + std::to_string(monitor_height);
        return std::nullopt;
    }

    // The private session bus is the client's too, as a desktop's is; without an accessibility bus
    // on it, GTK's bridge (libdecor's GTK frame) would say so on standard error.
    EnvironmentChanges client_environment() const override
    {
        return {
            {"WAYLAND_DISPLAY", socket_name},
            {"XDG_RUNTIME_DIR", runtime_dir_.path()},
            {"DBUS_SESSION_BUS_ADDRESS", session_->address()},
            {"XDG_CURRENT_DESKTOP", "GNOME"},
            {"NO_AT_BRIDGE", "1"},
            {"WAYLAND_SOCKET", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"XDG_SESSION_TYPE", std::nullopt},
        };
    }

    // Introspect's list, with where each window is from the shell's own.
    std::vector<CompositorWindow> windows() override
    {
        const Variant reply = session_->call(introspect_name, "/org/gnome/Shell/Introspect", introspect_name,
                                             "GetWindows", nullptr, "(a{ta{sv}})");
        const std::vector<ShellWindow> listed = introspect_windows(reply.get());
        const std::vector<WindowPlacement> placements = window_placements(eval(window_placements_script));
        std::vector<CompositorWindow> found;
        for (const ShellWindow &window : listed) {
            const auto placement = std::find_if(placements.begin(), placements.end(),
                                                [&](const WindowPlacement &p) { return p.id == window.id; });
            if (placement == placements.end())
                continue;
            CompositorWindow listed_window;
            listed_window.id = window.id;
            listed_window.title = window.title;
            listed_window.app_id = window.wm_class;
            // Else "window:N", an app the shell made of the window alone.
            if (window.app_id.size() > 8 && window.app_id.compare(window.app_id.size() - 8, 8, ".desktop") == 0)
                listed_window.desktop_entry = window.app_id;
            listed_window.x = placement->content.x;
            listed_window.y = placement->content.y;
            listed_window.width = placement->content.width;
            listed_window.height = placement->content.height;
            listed_window.visible = !window.hidden;
            found.push_back(listed_window);
            frames_[window.id] = placement->frame;
        }
        return found;
    }

    Picture capture(const CompositorWindow &window) override
    {
        if (!window.visible)
            return {};
        return desktop_->capture(window.x, window.y, window.width, window.height);
    }

    // A click on libdecor's close button, as a user closes the window: the shell has no call that
    // closes a window as its frame's button does. The button is at the right end of the title bar,
    // as tall as it is wide. The pointer goes there first: mutter finds what lies under the pointer
    // in what it last drew, and a click on a window that has only just mapped would go to what
    // lay beneath it.
    void close(WindowId window) override
    {
        const auto found = find(window);
        if (!found)
            return;
        const ShellRectangle &frame = frames_[window];
        const int bar = found->y - frame.y;
        if (bar <= 0)
            throw std::runtime_error("the window has no title bar of libdecor's above its content");
        const double x = frame.x + frame.width - bar / 2.0;
        const double y = frame.y + bar / 2.0;
        desktop_->point_at(x, y);
        if (!wait_until([&] { return eval(on_window(window, pointer_on_window_script)) == "true"; }))
            throw std::runtime_error("the shell did not find the pointer on the window's close button");
        desktop_->click(x, y);
    }

    // The frame resized so that the content area gets the size, centred again on its monitor's
    // work area, as a window that opens is placed: one that reached past the monitor's edge could
    // not be read back whole.
    void resize(WindowId window, int width, int height) override
    {
        eval(on_window(window, "const c = w.get_buffer_rect(), f = w.get_frame_rect();\n"
                               "const a = w.get_work_area_current_monitor();\n"
                               "const fw = " +
                                   std::to_string(width) +
                                   " + f.width - c.width;\n"
                                   "const fh = " +
                                   std::to_string(height) +
                                   " + f.height - c.height;\n"
                                   "w.move_resize_frame(true, a.x + Math.max(0, Math.floor((a.width - fw) / 2)),\n"
                                   "    a.y + Math.max(0, Math.floor((a.height - fh) / 2)), fw, fh);"));
    }

    // As the shell activates a window picked in the overview or the switcher.
    void focus(WindowId window) override { eval(on_window(window, "Main.activateWindow(w, time);")); }

    // No window has the keyboard then, and the window stays where it is, on show.
    void focus_away() override
    {
        eval("global.display.unset_input_focus(global.display.get_current_time_roundtrip());");
    }

    // Once the shell lists the entry among its apps, as a click on its icon in the app grid starts
    // it.
    void start_from_desktop_entry(const std::string &entry, const std::string &program) override
    {
        const std::filesystem::path file = entry;
        const std::string id = file.filename().string();
        std::filesystem::copy_file(file, prefix() + "/share/applications/" + id);
        std::filesystem::create_symlink(std::filesystem::absolute(program),
                                        prefix() + "/bin/" + std::filesystem::path(program).filename().string());
        const std::string app = "Shell.AppSystem.get_default().lookup_app(" + quoted(id) + ")";
        if (!wait_until([&] { return eval(app + " !== null") == "true"; }))
            throw std::runtime_error("gnome-shell did not list the installed desktop entry " + id);
        eval(app + ".activate();");
    }

    void set_output_scale(double scale) override { desktop_->lay_out({scale, desktop_->monitors()[1].scale}); }

    void move_window_to_output(WindowId window, int output) override
    {
        if (output < 0 || static_cast<size_t>(output) >= monitor_count)
            throw std::logic_error("gnome-shell has no monitor " + std::to_string(output));
        const std::string connector = desktop_->monitors()[static_cast<size_t>(output)].connector;
        eval(on_window(window, "w.move_to_monitor(global.backend.get_monitor_manager().get_monitor_for_connector(" +
                                   quoted(connector) + "));"));
    }

    // Windows open on the first monitor.
    std::unique_ptr<OutputRecorder> record_frames() override { return desktop_->record_frames(0); }

    void kill() override { shell_->kill(); }

    void press(const std::vector<int> &codes) override
    {
        if (codes.size() == 1)
            desktop_->key(codes.front(), true);
        else
            desktop_->press_together(codes);
    }
    void release(const std::vector<int> &codes) override
    {
        for (const int code : codes)
            desktop_->key(code, false);
    }

private:
    std::string prefix() const { return runtime_dir_.path() + "/prefix"; }

    [[noreturn]] void fail(const std::string &what, Process &process)
    {
        throw std::runtime_error(what + ": " + process.standard_error());
    }

    // Runs the script in the shell; the JSON of what it gives, or throws with the shell's error.
    std::string eval(const std::string &script)
    {
        const Variant reply = session_->call(shell_name, "/org/gnome/Shell", shell_name, "Eval",
                                             g_variant_new("(s)", script.c_str()), "(bs)");
        gboolean succeeded = FALSE;
        const char *answer = nullptr;
        g_variant_get(reply.get(), "(b&s)", &succeeded, &answer);
        if (!succeeded)
            throw std::runtime_error(std::string("the shell's Eval failed: ") +
                                     (*answer ? answer : "(no answer: the shell is not in unsafe mode)"));
        return answer;
    }

    std::optional<CompositorWindow> find(WindowId window)
    {
        for (const CompositorWindow &candidate : windows())
            if (candidate.id == window)
                return candidate;
        return std::nullopt;
    }

    TempDir runtime_dir_;
    std::unique_ptr<BusDaemon> system_bus_;
    std::unique_ptr<PrivateSession> session_;
    std::unique_ptr<Process> pipewire_;
    std::unique_ptr<Process> wireplumber_;
    std::unique_ptr<Process> shell_;
    std::optional<MutterDesktop> desktop_;
    // Each window's frame as last listed: the close button is on it.
    std::map<WindowId, ShellRectangle> frames_;
};

} // namespace

std::unique_ptr<Compositor> start_gnome_shell(const DisplayOptions &options)
{
    return std::make_unique<GnomeShellCompositor>(options);
}

} // namespace harness
