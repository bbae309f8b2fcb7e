// SPDX-License-Identifier: MIT
// Test harness: a private Xvfb, the program launched on it, and the X requests that drive and
// read back its window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "harness/picture.h"

// Xlib's types, without pulling its macros (None, Status, Bool...) into every test.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name for it
using Display = _XDisplay;

namespace harness {

using namespace std::chrono_literals;

// The title the program gives its window, by which the harness finds it.
constexpr const char *program_title = "OpenGL Triangle Rendering";

// An X window id.
using XWindow = unsigned long;

// Waits for a condition, checking it every few milliseconds; false when the bound runs out.
bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds bound = 20s);

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A private Xvfb on a free display number, with a connection of the harness's own.
class XServer {
public:
    explicit XServer(const std::vector<std::string> &extra_arguments = {});
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const std::string &display_name() const { return display_name_; }
    Display *connection() const { return connection_; }

private:
    pid_t pid_ = -1;
    std::string display_name_;
    Display *connection_ = nullptr;
};

struct ExitStatus {
    bool exited; // false: ended by a signal
    int code;    // exit status when exited, signal number otherwise
};

std::string describe(const std::optional<ExitStatus> &status);

// Variables to set (a value) or remove (no value) in the launched program's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Where a launched program's standard output goes; whatever it is, standard_output() has what came.
enum class StandardOutput { file, pipe, closed };

// A program started with its standard output and error captured, in a process group of its own,
// so that whatever it starts ends with it.
class Process {
public:
    Process(const std::string &path, const std::vector<std::string> &arguments, const EnvironmentChanges &changes,
            StandardOutput output = StandardOutput::file);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // The exit status once the process has ended, or nothing if it is still running at the bound.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds bound = 30s);
    bool running();
    std::string standard_output() const;
    std::string standard_error() const;
    // The largest resident set size in KiB over the whole run, once it has ended.
    long peak_resident_kib() const { return peak_resident_kib_; }

private:
    TempDir files_;
    pid_t pid_ = -1;
    int output_pipe_ = -1; // the reading end, when standard output is a pipe
    std::optional<ExitStatus> status_;
    long peak_resident_kib_ = -1;
};

// The program the end-to-end tests run: the built one, unless TRIANGLE_RENDERING_PROGRAM names
// another (such as the Windows build); started through TRIANGLE_RENDERING_LAUNCHER when that is
// set (such as Wine's loader).
struct ProgramCommand {
    std::string launcher; // empty: the program is started directly
    std::string program;
};
ProgramCommand program_command(const std::string &built_program);

// Starts the program on the server. Extra changes are applied after the display's.
class ProgramUnderTest {
public:
    ProgramUnderTest(const XServer &server, const std::string &path, const EnvironmentChanges &extra = {},
                     const std::vector<std::string> &arguments = {}, StandardOutput output = StandardOutput::file);
    ProgramUnderTest(const XServer &server, const ProgramCommand &command, const EnvironmentChanges &extra = {},
                     const std::vector<std::string> &arguments = {}, StandardOutput output = StandardOutput::file);
    Process &process() { return process_; }

private:
    TempDir shader_cache_;
    Process process_;
};

// The mapped top-level window whose name is the title, or 0 when none appears within the bound.
XWindow wait_for_window(Display *display, const std::string &title = program_title,
                        std::chrono::milliseconds bound = 20s);
std::string window_title(Display *display, XWindow window);
// Size of the window's content area.
std::pair<int, int> window_size(Display *display, XWindow window);
// The least and greatest sizes the window asks a window manager to keep it within
// (WM_NORMAL_HINTS), as "minimum 640x480 maximum 640x480"; empty when it sets neither.
std::string size_limits(Display *display, XWindow window);
// The window's pixels; an empty picture if it cannot be read (not mapped, or gone).
Picture capture_window(Display *display, XWindow window);

// A picture of the window and what a judge found wrong with it: nothing, when it is as expected.
struct JudgedPicture {
    Picture picture;
    std::string differences;
};

// Reads the window back until the judge finds no differences, or the bound runs out; returns the
// last picture read and the judge's verdict on it.
JudgedPicture wait_for_picture(Display *display, XWindow window,
                               const std::function<std::string(const Picture &)> &judge,
                               std::chrono::milliseconds bound = 20s);

enum class Scene { filled, wireframe };
// Waits until the window shows the scene.
JudgedPicture wait_for_scene(Display *display, XWindow window, Scene scene, std::chrono::milliseconds bound = 20s);

// The window manager's request to close, as the frame's close button sends it.
void request_close(Display *display, XWindow window);
void resize_window(Display *display, XWindow window, int width, int height);
void focus_window(Display *display, XWindow window);
// A plain mapped window of the harness's own, to take keyboard focus away.
XWindow create_window(Display *display, int width, int height);

// Key events through the XTest extension, by X key symbol (XK_p, XK_Escape...).
void press_key(Display *display, unsigned long keysym);
void release_key(Display *display, unsigned long keysym);
// Both events are sent before the server is asked to process either.
void press_keys_together(Display *display, const std::vector<unsigned long> &keysyms);
// By key code, for keys that may have no symbol; the server's range of key codes.
void send_keycode(Display *display, int keycode, bool press);
std::pair<int, int> keycode_range(Display *display);
int keycode_of(Display *display, unsigned long keysym);

} // namespace harness
