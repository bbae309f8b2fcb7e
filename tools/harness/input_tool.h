// SPDX-License-Identifier: MIT
// A tool of a Wayland back end that the harness speaks to a line at a time (the input tools,
// tools/virtual_keyboard and tools/kwin_fake_input; the frame recorders), one for the whole test:
// "ready" once it is in, then one command a line, each answered "ok" once it is carried out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness/display.h"
#include "harness/process.h"

namespace harness {

class LineTool {
public:
    // Starts the tool at the path with the arguments and the environment (a compositor's client's,
    // say), and waits for its "ready"; throws if it does not come. The name is the tool's in
    // messages.
    LineTool(const std::string &path, const std::vector<std::string> &arguments, std::string name,
             const EnvironmentChanges &environment);
    // Ends the tool's input, so that it ends; kills it after a bound.
    ~LineTool();
    LineTool(const LineTool &) = delete;
    LineTool &operator=(const LineTool &) = delete;

    // Sends a command and waits for the tool's answer; throws on any other answer.
    void send(const std::string &command);

private:
    std::string read_line();

    std::string name_;
    // Its standard input and output are the socket; its standard error is kept for messages.
    Process tool_;
    std::string received_;
};

// An input tool, run as a client of the compositor, whose "ok" comes once the compositor has
// handled what it sent.
class InputTool : public LineTool {
public:
    InputTool(const std::string &path, std::string name, const EnvironmentChanges &compositor_environment)
        : LineTool(path, {}, std::move(name), compositor_environment)
    {
    }

    // By evdev code; each returns once the compositor has handled every key sent.
    void press(const std::vector<int> &codes);
    void release(const std::vector<int> &codes);
};

} // namespace harness
