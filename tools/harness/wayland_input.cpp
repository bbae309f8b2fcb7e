// SPDX-License-Identifier: MIT
// The virtual keyboard tool, spoken to over a socket pair, and the evdev codes of GLFW's keys.
#include "harness/wayland_input.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace harness {

namespace {

// A bound on each answer; the tool answers as soon as the compositor has handled the keys.
constexpr auto answer_bound = 20s;

// This process's environment, with the compositor's variables and without the tests' preload.
std::vector<std::string> tool_environment(const EnvironmentChanges &compositor_environment)
{
    // The entry is added to a copy because the caller's changes are const; std::nullopt stands for
    // removing the variable.
    EnvironmentChanges changes = compositor_environment;
    changes.emplace("LD_PRELOAD", std::nullopt);
    return changed_environment(changes);
}

// Joins the verb and the codes with single spaces: "press" with 42 and 30 gives "press 42 30". The
// newline that ends a command is added by send().
std::string command_line(const char *verb, const std::vector<int> &codes)
{
    std::string line = verb;
    for (const int code : codes)
        line += " " + std::to_string(code);
    return line;
}

} // namespace

// Returns only once the tool has written "ready", so a key can be sent straight afterwards. If it
// throws, the socket is closed and a tool that was started has been ended.
VirtualKeyboard::VirtualKeyboard(const EnvironmentChanges &compositor_environment)
{
    int sockets[2];
    // One pair carries both directions: sockets[0] stays here and sockets[1] becomes the tool's
    // input and output. Close-on-exec keeps the original descriptors out of the tool; the copies
    // made by dup2 do not carry the flag, so they survive.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        throw std::runtime_error(std::string("cannot make a socket pair for the virtual keyboard: ") +
                                 std::strerror(errno));
    // Its standard input and output are the one end; standard error stays the harness's own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With a group of 0 the tool leads a new process group whose id is its own pid. end() relies
    // on this when it signals -pid_.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argv = {VIRTUAL_KEYBOARD_PATH};
    std::vector<std::string> environment = tool_environment(compositor_environment);
    // posix_spawn returns the error number instead of setting errno, hence strerror(failed) below.
    const int failed = posix_spawn(&pid_, VIRTUAL_KEYBOARD_PATH, &actions, &attributes, c_strings(argv).data(),
                                   c_strings(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The tool's end must be closed here. While this process held a copy, the tool's exit would
    // not show as end of file, and read_line() would wait out its whole bound.
    close(sockets[1]);
    socket_ = sockets[0];
    if (failed != 0) {
        close(socket_);
        throw std::runtime_error(std::string("cannot start ") + VIRTUAL_KEYBOARD_PATH + ": " + std::strerror(failed));
    }
    std::string line;
    try {
        // The destructor does not run for an object whose constructor throws, so both failure
        // paths from here on call end() themselves.
        line = read_line();
    } catch (...) {
        end();
        throw;
    }
    // Any other first line is taken as the tool's account of what went wrong and goes into the
    // exception.
    if (line != "ready") {
        end();
        throw std::runtime_error("the virtual keyboard did not start: " + line);
    }
}

VirtualKeyboard::~VirtualKeyboard() { end(); }

// Closes the connection, then waits for the tool and reaps it. Both members are set to -1 once
// dealt with, so a second call does nothing.
void VirtualKeyboard::end()
{
    if (socket_ >= 0) {
        // The tool sees end of file on its standard input, which gives it the chance to leave by
        // itself before the wait below runs out.
        shutdown(socket_, SHUT_WR);
        close(socket_);
        socket_ = -1;
    }
    if (pid_ <= 0)
        return;
    int status = 0;
    // WNOHANG makes each try return at once, so the wait stays bounded. The try that returns the
    // pid has also reaped the process.
    const bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5s);
    if (!ended) {
        // The negative pid signals the tool's whole group, including children that stayed in it.
        // The blocking waitpid then reaps the tool, and is repeated if a signal interrupts it.
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Once reaped, the pid may be given to another process, so it must not be kept for a later
    // kill.
    pid_ = -1;
}

void VirtualKeyboard::press(const std::vector<int> &codes) { send(command_line("press", codes)); }

void VirtualKeyboard::release(const std::vector<int> &codes) { send(command_line("release", codes)); }

// Sends one command and blocks for its one answer, which keeps commands and answers in step. When
// press() or release() returns, the tool has answered "ok"; anything else throws.
void VirtualKeyboard::send(const std::string &command)
{
    const std::string line = command + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE that
        // would end the harness. A stream socket may take only part of the line: if 5 of the 12
        // bytes of "press 42 30\n" go out, the next round sends the 7 from offset 5.
        const ssize_t n = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the virtual keyboard has gone (" + command + ")");
        sent += static_cast<size_t>(n);
    }
    const std::string answer = read_line();
    if (answer != "ok")
        throw std::runtime_error("the virtual keyboard answered \"" + answer + "\" to " + command);
}

// Returns the next line without its newline. Bytes that arrive beyond it stay in received_ for the
// next call: "ready\nok\n" gives "ready" and leaves "ok\n".
std::string VirtualKeyboard::read_line()
{
    // The deadline is fixed once for the whole line, so output that trickles in without a newline
    // cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + answer_bound;
    for (;;) {
        // The buffer is searched before polling, since a full line may already be there from an
        // earlier read.
        const size_t end = received_.find('\n');
        if (end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the virtual keyboard did not answer");
        pollfd reader{socket_, POLLIN, 0};
        if (poll(&reader, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error("cannot wait for the virtual keyboard");
        // After a timeout or an interrupted poll revents is still 0, and the loop goes back to
        // check the deadline. POLLHUP is let through so that read() can fetch what is left and
        // then report the end of file.
        if (!(reader.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[256];
        const ssize_t n = read(socket_, buffer, sizeof buffer);
        if (n == 0)
            throw std::runtime_error("the virtual keyboard has ended");
        if (n > 0)
            received_.append(buffer, static_cast<size_t>(n));
    }
}

// Maps by physical key, from GLFW's numbering to the kernel's: GLFW_KEY_A is 65 and KEY_A is 30.
// Some pairs differ in name, such as GLFW_KEY_MENU and KEY_COMPOSE.
int evdev_code(Key key)
{
    static const std::map<Key, int> codes = {
        {GLFW_KEY_SPACE, KEY_SPACE},
        {GLFW_KEY_APOSTROPHE, KEY_APOSTROPHE},
        {GLFW_KEY_COMMA, KEY_COMMA},
        {GLFW_KEY_MINUS, KEY_MINUS},
        {GLFW_KEY_PERIOD, KEY_DOT},
        {GLFW_KEY_SLASH, KEY_SLASH},
        {GLFW_KEY_0, KEY_0},
        {GLFW_KEY_1, KEY_1},
        {GLFW_KEY_2, KEY_2},
        {GLFW_KEY_3, KEY_3},
        {GLFW_KEY_4, KEY_4},
        {GLFW_KEY_5, KEY_5},
        {GLFW_KEY_6, KEY_6},
        {GLFW_KEY_7, KEY_7},
        {GLFW_KEY_8, KEY_8},
        {GLFW_KEY_9, KEY_9},
        {GLFW_KEY_SEMICOLON, KEY_SEMICOLON},
        {GLFW_KEY_EQUAL, KEY_EQUAL},
        {GLFW_KEY_A, KEY_A},
        {GLFW_KEY_B, KEY_B},
        {GLFW_KEY_C, KEY_C},
        {GLFW_KEY_D, KEY_D},
        {GLFW_KEY_E, KEY_E},
        {GLFW_KEY_F, KEY_F},
        {GLFW_KEY_G, KEY_G},
        {GLFW_KEY_H, KEY_H},
        {GLFW_KEY_I, KEY_I},
        {GLFW_KEY_J, KEY_J},
        {GLFW_KEY_K, KEY_K},
        {GLFW_KEY_L, KEY_L},
        {GLFW_KEY_M, KEY_M},
        {GLFW_KEY_N, KEY_N},
        {GLFW_KEY_O, KEY_O},
        {GLFW_KEY_P, KEY_P},
        {GLFW_KEY_Q, KEY_Q},
        {GLFW_KEY_R, KEY_R},
        {GLFW_KEY_S, KEY_S},
        {GLFW_KEY_T, KEY_T},
        {GLFW_KEY_U, KEY_U},
        {GLFW_KEY_V, KEY_V},
        {GLFW_KEY_W, KEY_W},
        {GLFW_KEY_X, KEY_X},
        {GLFW_KEY_Y, KEY_Y},
        {GLFW_KEY_Z, KEY_Z},
        {GLFW_KEY_LEFT_BRACKET, KEY_LEFTBRACE},
        {GLFW_KEY_BACKSLASH, KEY_BACKSLASH},
        {GLFW_KEY_RIGHT_BRACKET, KEY_RIGHTBRACE},
        {GLFW_KEY_GRAVE_ACCENT, KEY_GRAVE},
        {GLFW_KEY_WORLD_2, KEY_102ND},
        {GLFW_KEY_ESCAPE, KEY_ESC},
        {GLFW_KEY_ENTER, KEY_ENTER},
        {GLFW_KEY_TAB, KEY_TAB},
        {GLFW_KEY_BACKSPACE, KEY_BACKSPACE},
        {GLFW_KEY_INSERT, KEY_INSERT},
        {GLFW_KEY_DELETE, KEY_DELETE},
        {GLFW_KEY_RIGHT, KEY_RIGHT},
        {GLFW_KEY_LEFT, KEY_LEFT},
        {GLFW_KEY_DOWN, KEY_DOWN},
        {GLFW_KEY_UP, KEY_UP},
        {GLFW_KEY_PAGE_UP, KEY_PAGEUP},
        {GLFW_KEY_PAGE_DOWN, KEY_PAGEDOWN},
        {GLFW_KEY_HOME, KEY_HOME},
        {GLFW_KEY_END, KEY_END},
        {GLFW_KEY_CAPS_LOCK, KEY_CAPSLOCK},
        {GLFW_KEY_SCROLL_LOCK, KEY_SCROLLLOCK},
        {GLFW_KEY_NUM_LOCK, KEY_NUMLOCK},
        {GLFW_KEY_PRINT_SCREEN, KEY_SYSRQ},
        {GLFW_KEY_PAUSE, KEY_PAUSE},
        {GLFW_KEY_F1, KEY_F1},
        {GLFW_KEY_F2, KEY_F2},
        {GLFW_KEY_F3, KEY_F3},
        {GLFW_KEY_F4, KEY_F4},
        {GLFW_KEY_F5, KEY_F5},
        {GLFW_KEY_F6, KEY_F6},
        {GLFW_KEY_F7, KEY_F7},
        {GLFW_KEY_F8, KEY_F8},
        {GLFW_KEY_F9, KEY_F9},
        {GLFW_KEY_F10, KEY_F10},
        {GLFW_KEY_F11, KEY_F11},
        {GLFW_KEY_F12, KEY_F12},
        {GLFW_KEY_F13, KEY_F13},
        {GLFW_KEY_F14, KEY_F14},
        {GLFW_KEY_F15, KEY_F15},
        {GLFW_KEY_F16, KEY_F16},
        {GLFW_KEY_F17, KEY_F17},
        {GLFW_KEY_F18, KEY_F18},
        {GLFW_KEY_F19, KEY_F19},
        {GLFW_KEY_F20, KEY_F20},
        {GLFW_KEY_F21, KEY_F21},
        {GLFW_KEY_F22, KEY_F22},
        {GLFW_KEY_F23, KEY_F23},
        {GLFW_KEY_F24, KEY_F24},
        {GLFW_KEY_KP_0, KEY_KP0},
        {GLFW_KEY_KP_1, KEY_KP1},
        {GLFW_KEY_KP_2, KEY_KP2},
        {GLFW_KEY_KP_3, KEY_KP3},
        {GLFW_KEY_KP_4, KEY_KP4},
        {GLFW_KEY_KP_5, KEY_KP5},
        {GLFW_KEY_KP_6, KEY_KP6},
        {GLFW_KEY_KP_7, KEY_KP7},
        {GLFW_KEY_KP_8, KEY_KP8},
        {GLFW_KEY_KP_9, KEY_KP9},
        {GLFW_KEY_KP_DECIMAL, KEY_KPDOT},
        {GLFW_KEY_KP_DIVIDE, KEY_KPSLASH},
        {GLFW_KEY_KP_MULTIPLY, KEY_KPASTERISK},
        {GLFW_KEY_KP_SUBTRACT, KEY_KPMINUS},
        {GLFW_KEY_KP_ADD, KEY_KPPLUS},
        {GLFW_KEY_KP_ENTER, KEY_KPENTER},
        {GLFW_KEY_KP_EQUAL, KEY_KPEQUAL},
        {GLFW_KEY_LEFT_SHIFT, KEY_LEFTSHIFT},
        {GLFW_KEY_LEFT_CONTROL, KEY_LEFTCTRL},
        {GLFW_KEY_LEFT_ALT, KEY_LEFTALT},
        {GLFW_KEY_LEFT_SUPER, KEY_LEFTMETA},
        {GLFW_KEY_RIGHT_SHIFT, KEY_RIGHTSHIFT},
        {GLFW_KEY_RIGHT_CONTROL, KEY_RIGHTCTRL},
        {GLFW_KEY_RIGHT_ALT, KEY_RIGHTALT},
        {GLFW_KEY_RIGHT_SUPER, KEY_RIGHTMETA},
        {GLFW_KEY_MENU, KEY_COMPOSE},
    };
    // A key outside the table, such as GLFW_KEY_WORLD_1 or GLFW_KEY_F25, throws instead of
    // yielding a code that would press something else.
    const auto found = codes.find(key);
    if (found == codes.end())
        throw std::invalid_argument("no evdev code for GLFW key " + std::to_string(key));
    return found->second;
}

// Lists the codes from KEY_ESC, which is 1, up to and including 247, so 247 of them in rising
// order. Code 0, KEY_RESERVED, is left out. The range is wider than evdev_code()'s table: KEY_MUTE
// is in it, for one, though no GLFW key maps to it.
std::vector<int> evdev_codes()
{
    std::vector<int> codes;
    for (int code = KEY_ESC; code <= 247; ++code)
        codes.push_back(code);
    return codes;
}

} // namespace harness
