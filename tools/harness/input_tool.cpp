// SPDX-License-Identifier: MIT
// A tool spoken to over a socket pair.
#include "harness/input_tool.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

namespace {

// A bound on each answer; the tool answers as soon as it has carried out the command.
constexpr auto answer_bound = 20s;

// Each code follows the verb after a space: "press" with 42 and 25 makes "press 42 25", and an
// empty list leaves the bare verb. The newline is added by send.
std::string command_line(const char *verb, const std::vector<int> &codes)
{
    std::string line = verb;
    for (const int code : codes)
        line += " " + std::to_string(code);
    return line;
}

} // namespace

LineTool::LineTool(const std::string &path, const std::vector<std::string> &arguments, std::string name,
                   const EnvironmentChanges &environment)
    : name_(std::move(name)), tool_(path, arguments, tool_environment(environment), Streams::socket_pair())
{
    std::string line;
    try {
        // A tool that ends or stays silent makes read_line throw, with a message that lacks the
        // tool's standard error; the handler adds it.
        line = read_line();
    } catch (const std::runtime_error &error) {
        throw std::runtime_error(std::string(error.what()) + ": " + tool_.standard_error());
    }
    if (line != "ready")
        throw std::runtime_error(name_ + " did not start: " + line + tool_.standard_error());
}

LineTool::~LineTool()
{
    // Closing only the sending side gives the tool an end of file on its input, which has to come
    // before the wait for its exit.
    shutdown(tool_.socket(), SHUT_WR);
    tool_.wait_for_exit(5s);
}

void InputTool::press(const std::vector<int> &codes) { send(command_line("press", codes)); }

void InputTool::release(const std::vector<int> &codes) { send(command_line("release", codes)); }

void LineTool::send(const std::string &command)
{
    const std::string line = command + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        // The socket may take only part of the line, so the loop goes on from sent. MSG_NOSIGNAL
        // makes a closed peer an error here instead of a SIGPIPE, which would by default end the
        // harness.
        const ssize_t n = ::send(tool_.socket(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(name_ + " has gone (" + command + ")");
        sent += static_cast<size_t>(n);
    }
    const std::string answer = read_line();
    if (answer != "ok")
        throw std::runtime_error(name_ + " answered \"" + answer + "\" to " + command);
}

std::string LineTool::read_line()
{
    // Set once for the whole line, so that bytes trickling in do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + answer_bound;
    for (;;) {
        const size_t end = received_.find('\n');
        if (end != std::string::npos) {
            std::string line = received_.substr(0, end);
            // What follows the newline stays for the next call: if two lines arrive together, the
            // second is returned later without reading the socket.
            received_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error(name_ + " did not answer");
        pollfd reader{tool_.socket(), POLLIN, 0};
        if (poll(&reader, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error("cannot wait for " + name_);
        // After a timeout or an interrupted poll no event is set, and the loop checks the deadline
        // again. POLLHUP goes on to the read, which gives any bytes still waiting before it
        // reports the end with 0.
        if (!(reader.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[256];
        const ssize_t n = read(tool_.socket(), buffer, sizeof buffer);
        if (n == 0)
            throw std::runtime_error(name_ + " has ended");
        if (n > 0)
            received_.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace harness
