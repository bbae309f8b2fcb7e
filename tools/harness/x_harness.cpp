// SPDX-License-Identifier: MIT
// Xvfb, process launching and X requests for the end-to-end tests.
#include "harness/x_harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace harness {

namespace {

// X errors the harness expects: a window it asks about may be unmapped or gone by the time the
// server handles the request. Any other error is the harness's own mistake and ends the run.
int window_errors_expected = 0;

// Xlib calls this for an error reply on any connection of the process. Returning lets the failed
// call report failure to its caller, which is how the queries below come to return empty results.
// BadMatch is among the excused errors because XGetImage and XSetInputFocus give it for a window
// that is not viewable.
int on_x_error(Display *display, XErrorEvent *error)
{
    if (window_errors_expected > 0 &&
        (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch))
        return 0;
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "harness: unexpected X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    std::abort();
}

// While one lives, errors about the windows named in requests are ignored; it waits for the
// server's answer to every request made meanwhile, so that none arrives after it.
class WindowMayVanish {
public:
    // A count, not a flag, because these nest: wait_for_window holds one while each window_title
    // it calls makes another.
    explicit WindowMayVanish(Display *display) : display_(display) { ++window_errors_expected; }
    ~WindowMayVanish()
    {
        // Must come before the decrement: errors arrive asynchronously, and one that came in after
        // the count fell to zero would abort the run.
        XSync(display_, False);
        --window_errors_expected;
    }
    // A copy would lower the count a second time for one raise.
    WindowMayVanish(const WindowMayVanish &) = delete;
    WindowMayVanish &operator=(const WindowMayVanish &) = delete;

private:
    Display *display_;
};

// Gives an empty string for a file that cannot be opened, so callers cannot tell that from an
// empty file.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The argument or environment vector exec takes, pointing into the strings.
std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    // The strings have to outlive the result and stay unchanged while it is in use, since it owns
    // no text itself.
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string &s : strings)
        pointers.push_back(s.data());
    // exec has no length argument: the null pointer marks the end of the vector.
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the changes applied, as exec takes it.
std::vector<std::string> changed_environment(const EnvironmentChanges &changes)
{
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Only the first equals sign separates: "A=b=c" becomes the name A with the value "b=c".
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // A change with a value adds or replaces the variable; one without removes it, and does
    // nothing when the variable was not set.
    for (const auto &[name, value] : changes) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> environment;
    environment.reserve(variables.size());
    for (const auto &[name, value] : variables)
        environment.emplace_back(name + "=").append(value);
    return environment;
}

// The program's path: as it is when it names a directory, else the first match on PATH.
std::string find_on_path(const std::string &name)
{
    // Returned unchecked: a wrong path shows up only when exec fails in the child.
    if (name.find('/') != std::string::npos)
        return name;
    // Searches this process's PATH, not one that the caller's environment changes may set for the
    // program.
    std::istringstream directories(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // An empty entry means the current directory: with PATH ":/usr/bin", Xvfb is looked for as
        // "./Xvfb" and then as "/usr/bin/Xvfb".
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error(name + " was not found on PATH");
}

int open_or_throw(const std::string &path, int flags)
{
    // Close-on-exec keeps the harness's own descriptors out of the programs it starts. The copies
    // dup2 makes in the child do not carry the flag, so the standard streams survive the exec. The
    // mode counts only when the flags include O_CREAT.
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

// Starts the program in a process group of its own, its standard streams on the descriptors
// (standard output closed when its descriptor is negative). Everything exec needs is made before
// the fork: the child makes only async-signal-safe calls.
pid_t start_process(const std::string &path, std::vector<std::string> argv, std::vector<std::string> environment,
                    int in_fd, int out_fd, int err_fd)
{
    // Looked up before the fork because it allocates and may throw, neither of which the child may
    // do.
    const std::string program = find_on_path(path);
    std::vector<char *> args = c_strings(argv);
    std::vector<char *> env = c_strings(environment);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(errno));
    if (pid == 0) {
        // Makes the child the leader of a new group whose id is its own pid, which is what
        // end_process_group signals.
        setpgid(0, 0);
        // Dies with the test process, so nothing outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in_fd, STDIN_FILENO);
        if (out_fd < 0)
            close(STDOUT_FILENO);
        else
            dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execve(program.c_str(), args.data(), env.data());
        // Reached only when execve failed, so a program that could not be run is seen as exit
        // status 127, as in a shell. _exit, not exit: the child must not run the parent's exit
        // handlers or flush its copy of the parent's buffered output.
        _exit(127);
    }
    // Also here, so that the group exists before anyone signals it, whichever runs first.
    setpgid(pid, pid);
    return pid;
}

// Ends the process's group, then collects the process if it has not been already.
void end_process_group(pid_t pid, bool collected)
{
    // Guards the negation below: for pid 0 it would be kill(0), which signals the caller's own
    // group.
    if (pid <= 0)
        return;
    // The negative id reaches the whole group, so what a launcher started goes too, even when the
    // launcher itself has already ended.
    kill(-pid, SIGKILL);
    // A collected process must not be waited for again: its pid is no longer this process's child.
    if (collected)
        return;
    int status = 0;
    // A signal can interrupt the wait; without the retry the killed process would be left a
    // zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The environment that points a program at the server: DISPLAY set, no Wayland, Mesa's shader
// cache and the runtime directory in a directory of the test's own.
EnvironmentChanges display_environment(const XServer &server, const std::string &own_dir)
{
    return {
        {"DISPLAY", server.display_name()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"WAYLAND_SOCKET", std::nullopt},
        {"XDG_SESSION_TYPE", std::nullopt},
        // Without WAYLAND_DISPLAY, GLFW 3.4 looks for wayland-0 there before it tries X11.
        {"XDG_RUNTIME_DIR", own_dir},
        {"MESA_SHADER_CACHE_DIR", own_dir},
    };
}

} // namespace

// Polls every 5 ms. The condition is tried before the clock is looked at, so it runs at least once
// even with a bound of zero, and once more after the last sleep. The bound does not cut short a
// condition that itself takes long.
bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in the string's own buffer and creates the directory under that
    // unique name, so the pattern then holds the path to keep.
    std::string pattern = (std::filesystem::temp_directory_path() / "triangle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code reports a failed removal there instead of throwing it out of
    // a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

XServer::XServer(const std::vector<std::string> &extra_arguments)
{
    int pipe_fds[2];
    // A plain pipe, without close-on-exec: Xvfb has to inherit the write end under the very number
    // that the -displayfd argument names.
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("cannot make a pipe for Xvfb");

    std::vector<std::string> argv = {
        "Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    // The caller's arguments come last, after the fixed ones.
    argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
    // The server is not under test: nothing the tests preload belongs in it.
    const int null_fd = open_or_throw("/dev/null", O_RDWR);
    try {
        pid_ =
            start_process("Xvfb", argv, changed_environment({{"LD_PRELOAD", std::nullopt}}), null_fd, null_fd, null_fd);
    } catch (...) {
        // No destructor would close these plain descriptors on the way out.
        close(null_fd);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw;
    }
    close(null_fd);
    // The parent's copy of the write end has to go: while it is open, read would never report end
    // of file if Xvfb died without writing a number.
    close(pipe_fds[1]);

    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd reader{pipe_fds[0], POLLIN, 0};
    // The number may come in pieces, so it is complete only at the newline. The 20 seconds bound
    // each wait for data, not the whole loop.
    while (number.find('\n') == std::string::npos && poll(&reader, 1, 20000) > 0) {
        char buffer[16];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    // Covers a timeout, an early end of file and a failed read alike. The destructor does not run
    // for an object whose constructor throws, so the server is ended here by hand.
    if (number.find('\n') == std::string::npos) {
        end_process_group(pid_, false);
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    // Text "99" and a newline give the display name ":99".
    display_name_ = ":" + number.substr(0, number.find('\n'));

    // Installed before the connection is opened, so that its first requests are already covered.
    XSetErrorHandler(on_x_error);
    connection_ = XOpenDisplay(display_name_.c_str());
    if (!connection_) {
        end_process_group(pid_, false);
        throw std::runtime_error("cannot connect to Xvfb on " + display_name_);
    }
}

XServer::~XServer()
{
    // Closed while the server still runs: Xlib's usual answer to a lost connection is to end the
    // process.
    if (connection_)
        XCloseDisplay(connection_);
    end_process_group(pid_, false);
}

std::string describe(const std::optional<ExitStatus> &status)
{
    // No status means that the process has not been collected. Otherwise the flag tells how to
    // read the code: as an exit status, or as the number of the signal that ended the process.
    if (!status)
        return "still running";
    if (!status->exited)
        return std::string("killed by signal ") + strsignal(status->code);
    return "exit status " + std::to_string(status->code);
}

Process::Process(const std::string &path, const std::vector<std::string> &arguments, const EnvironmentChanges &changes,
                 StandardOutput output)
{
    // By convention argv[0] is the program itself, so the arguments start at 1.
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int pipe_fds[2] = {-1, -1};
    if (output == StandardOutput::pipe && pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for " + path);
    const int null_fd = open_or_throw("/dev/null", O_RDONLY);
    // Made even when the output goes to a pipe: standard_output() gathers what it reads from the
    // pipe in this file.
    const int file_fd = open_or_throw(files_.path() + "/stdout", O_WRONLY | O_CREAT | O_TRUNC);
    const int err_fd = open_or_throw(files_.path() + "/stderr", O_WRONLY | O_CREAT | O_TRUNC);
    // The -1 for the remaining case tells start_process to close standard output.
    const int out_fd = output == StandardOutput::pipe ? pipe_fds[1] : output == StandardOutput::file ? file_fd : -1;
    // Leaves out the pipe's read end, which the object keeps when the start succeeds.
    const auto close_all = [&] {
        for (const int fd : {null_fd, file_fd, err_fd, pipe_fds[1]})
            if (fd >= 0)
                close(fd);
    };
    try {
        pid_ = start_process(path, argv, changed_environment(changes), null_fd, out_fd, err_fd);
    } catch (...) {
        close_all();
        if (pipe_fds[0] >= 0)
            close(pipe_fds[0]);
        throw;
    }
    // The child has its own copies now. Giving up the write end here lets the read end see end of
    // file once the program and its children have closed theirs.
    close_all();
    if (pipe_fds[0] >= 0) {
        output_pipe_ = pipe_fds[0];
        // Lets standard_output() take what is there without waiting for more. Only the read end
        // changes, so the program's own writes still block when the pipe is full.
        fcntl(output_pipe_, F_SETFL, O_NONBLOCK);
    }
}

Process::~Process()
{
    // The group is killed even when the process has ended and been collected, because children it
    // left behind may still run.
    end_process_group(pid_, status_.has_value());
    if (output_pipe_ >= 0)
        close(output_pipe_);
}

std::optional<ExitStatus> Process::wait_for_exit(std::chrono::milliseconds bound)
{
    // The result of the wait is not needed: running() fills status_ when the process ends, so a
    // timeout leaves it empty.
    wait_until([this] { return !running(); }, bound);
    return status_;
}

bool Process::running()
{
    // A process can be collected only once, so the first answer is kept and wait4 is not called
    // again.
    if (status_)
        return false;
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, for the resource usage that comes with the status. With WNOHANG
    // it returns 0 at once while the process runs.
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_)
        return true;
    peak_resident_kib_ = usage.ru_maxrss;
    status_ = WIFEXITED(status) ? ExitStatus{true, WEXITSTATUS(status)} : ExitStatus{false, WTERMSIG(status)};
    return false;
}

std::string Process::standard_output() const
{
    const std::string path = files_.path() + "/stdout";
    if (output_pipe_ >= 0) {
        // What has come through the pipe so far, after what came before.
        std::ofstream kept(path, std::ios::binary | std::ios::app);
        char buffer[4096];
        ssize_t n = 0;
        // Ends at end of file or, the pipe being non-blocking, as soon as it is empty. Each call
        // takes up where the last one stopped.
        while ((n = read(output_pipe_, buffer, sizeof buffer)) > 0)
            kept.write(buffer, n);
    }
    // The stream above has gone out of scope by now, which flushed it, so the file holds all that
    // was read.
    return read_file(path);
}
std::string Process::standard_error() const { return read_file(files_.path() + "/stderr"); }

// The changes are built while process_ is being initialised and use shader_cache_, so that member
// has to be declared before process_. The caller's extra changes go in last and win over the
// display's own settings.
ProgramUnderTest::ProgramUnderTest(const XServer &server, const std::string &path, const EnvironmentChanges &extra,
                                   const std::vector<std::string> &arguments, StandardOutput output)
    : process_(
          path, arguments,
          [&] {
              EnvironmentChanges changes = display_environment(server, shader_cache_.path());
              for (const auto &[name, value] : extra)
                  changes[name] = value;
              return changes;
          }(),
          output)
{
}

// An unset variable and an empty one count the same: no launcher, and the built program. The two
// are independent, so a launcher can also be given for the built program.
ProgramCommand program_command(const std::string &built_program)
{
    const auto variable = [](const char *name) {
        const char *value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const std::string program = variable("TRIANGLE_RENDERING_PROGRAM");
    return {variable("TRIANGLE_RENDERING_LAUNCHER"), program.empty() ? built_program : program};
}

// With a launcher, that is what gets started, and the program becomes its first argument: launcher
// L, program P and argument "-x" run as L P -x. Without one, P runs with "-x" directly.
ProgramUnderTest::ProgramUnderTest(const XServer &server, const ProgramCommand &command,
                                   const EnvironmentChanges &extra, const std::vector<std::string> &arguments,
                                   StandardOutput output)
    : ProgramUnderTest(
          server, command.launcher.empty() ? command.program : command.launcher, extra,
          [&] {
              std::vector<std::string> all;
              if (!command.launcher.empty())
                  all.push_back(command.program);
              all.insert(all.end(), arguments.begin(), arguments.end());
              return all;
          }(),
          output)
{
}

// Empty both for a window without a name and for one that has gone.
std::string window_title(Display *display, XWindow window)
{
    const WindowMayVanish may_vanish(display);
    char *name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return {};
    std::string title = name;
    XFree(name);
    return title;
}

XWindow wait_for_window(Display *display, const std::string &title, std::chrono::milliseconds bound)
{
    const WindowMayVanish may_vanish(display);
    XWindow found = 0;
    wait_until(
        [&] {
            Window root_return = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            // Lists only the root's direct children, so a window placed inside a window manager's
            // frame would not be found.
            if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
                return false;
            // Stops at the first match. The children come in stacking order from the bottom, so of
            // two windows with the same title the lower one is taken.
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                if (window_title(display, children[i]) == title &&
                    XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            // Xlib allocates a new list on every try, so it is released on every try.
            if (children)
                XFree(children);
            return found != 0;
        },
        bound);
    return found;
}

// A real X window is at least 1x1, so 0x0 can stand for one that cannot be queried; capture_window
// relies on this.
std::pair<int, int> window_size(Display *display, XWindow window)
{
    const WindowMayVanish may_vanish(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

std::string size_limits(Display *display, XWindow window)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return {};
    const auto size = [](int width, int height) { return std::to_string(width) + "x" + std::to_string(height); };
    std::string limits;
    // The fields mean something only when their flag is set, hence the test before each is read.
    if (hints.flags & PMinSize)
        limits += "minimum " + size(hints.min_width, hints.min_height);
    if (hints.flags & PMaxSize)
        limits += (limits.empty() ? "" : " ") + std::string("maximum ") + size(hints.max_width, hints.max_height);
    return limits;
}

Picture capture_window(Display *display, XWindow window)
{
    const auto [width, height] = window_size(display, window);
    Picture picture;
    if (width == 0)
        return picture;
    const WindowMayVanish may_vanish(display);
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return picture;
    // Brings one colour down to bit 0: for mask 0xff0000 the shift is 16, and pixel 0x336699 gives
    // 0x33, which is 51. A mask of 0 skips the loop and gives 0. Values are not rescaled, so their
    // range is as wide as the mask.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int>((pixel >> shift) & mask);
    };
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    // Row by row from the top left, so pixel (x, y) lands at index y * width + x.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back(
                {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return picture;
}

JudgedPicture wait_for_picture(Display *display, XWindow window,
                               const std::function<std::string(const Picture &)> &judge,
                               std::chrono::milliseconds bound)
{
    JudgedPicture judged;
    wait_until(
        [&] {
            judged.picture = capture_window(display, window);
            // An unreadable window counts as a difference, so a window not yet ready is tried
            // again and the judge never gets an empty picture.
            judged.differences = judged.picture.empty() ? "the window cannot be read" : judge(judged.picture);
            return judged.differences.empty();
        },
        bound);
    return judged;
}

JudgedPicture wait_for_scene(Display *display, XWindow window, Scene scene, std::chrono::milliseconds bound)
{
    return wait_for_picture(display, window,
                            scene == Scene::filled ? filled_scene_differences : wireframe_scene_differences, bound);
}

void request_close(Display *display, XWindow window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data five long values, of which the first two are used here.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const WindowMayVanish may_vanish(display);
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// Both sizes have to be positive: zero gives BadValue, which on_x_error does not excuse, so the
// run would end.
void resize_window(Display *display, XWindow window, int width, int height)
{
    const WindowMayVanish may_vanish(display);
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

void focus_window(Display *display, XWindow window)
{
    const WindowMayVanish may_vanish(display);
    // Should the window later stop being viewable, the focus reverts to the pointer's root window
    // instead of being lost.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

XWindow create_window(Display *display, int width, int height)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0);
    // Mapped and synced before the id is returned, since only a viewable window can take the
    // focus.
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

int keycode_of(Display *display, unsigned long keysym)
{
    // Finds the key that carries the symbol at any shift level; no modifier is pressed with it.
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0)
        throw std::runtime_error("no key code for key symbol " + std::to_string(keysym));
    return code;
}

void send_keycode(Display *display, int keycode, bool press)
{
    // The key stays down until a second call with press false.
    XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), press ? True : False, CurrentTime);
    XSync(display, False);
}

std::pair<int, int> keycode_range(Display *display)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    // Both ends are included.
    return {first, last};
}

void press_key(Display *display, unsigned long keysym) { send_keycode(display, keycode_of(display, keysym), true); }

void release_key(Display *display, unsigned long keysym) { send_keycode(display, keycode_of(display, keysym), false); }

void press_keys_together(Display *display, const std::vector<unsigned long> &keysyms)
{
    for (unsigned long keysym : keysyms)
        XTestFakeKeyEvent(display, static_cast<unsigned>(keycode_of(display, keysym)), True, CurrentTime);
    // Synced once after the loop, so no press waits for an earlier one to be handled.
    XSync(display, False);
}

} // namespace harness
