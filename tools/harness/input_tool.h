// SPDX-License-Identifier: MIT
// An input tool of a Wayland back end (tools/virtual_keyboard, tools/kwin_fake_input), one for the
// whole test, run as a client of the compositor and spoken to a line at a time: "ready" once it
// is in, then one command a line, each answered "ok" once the compositor has handled it.
#pragma once

#include <string>
#include <vector>

#include "harness/display.h"
#include "harness/process.h"

namespace harness {

class InputTool {
public:
    // Starts the tool at the path as a client of the compositor the environment names, and waits
    // for its "ready"; throws if it does not come. The name is the tool's in messages.
    InputTool(const std::string &path, std::string name, const EnvironmentChanges &compositor_environment);
    // Ends the tool's input, so that it ends; kills it after a bound.
    ~InputTool();
    InputTool(const InputTool &) = delete;
    InputTool &operator=(const InputTool &) = delete;

    // By evdev code; each returns once the compositor has handled every key sent.
    void press(const std::vector<int> &codes);
    void release(const std::vector<int> &codes);

protected:
    // Sends a command and waits for the tool's answer; throws on any other answer.
    void send(const std::string &command);

private:
    std::string read_line();

    std::string name_;
    // Its standard input and output are the socket; its standard error is kept for messages.
    Process tool_;
    std::string received_;
};

} // namespace harness
