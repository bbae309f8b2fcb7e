// SPDX-License-Identifier: MIT
// Keys on sway's seat: the virtual keyboard tool (wlroots' zwp_virtual_keyboard_v1), one for the
// whole test (the seat has no keyboard until one exists), sending evdev codes.
#pragma once

#include <string>
#include <vector>

#include "harness/display.h"
#include "harness/process.h"

namespace harness {

class VirtualKeyboard {
public:
    // Starts the tool as a client of the compositor the environment names, and waits until the
    // seat has the keyboard; throws if it does not.
    explicit VirtualKeyboard(const EnvironmentChanges &compositor_environment);
    // Ends the tool's input, so that it removes the keyboard and ends; kills it after a bound.
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard &) = delete;
    VirtualKeyboard &operator=(const VirtualKeyboard &) = delete;

    // By evdev code; each returns once the compositor has handled every key sent.
    void press(const std::vector<int> &codes);
    void release(const std::vector<int> &codes);

private:
    // Sends a command and waits for the tool's answer; throws on any other answer.
    void send(const std::string &command);
    std::string read_line();

    // Its standard input and output are the socket; its standard error is kept for messages.
    Process tool_;
    std::string received_;
};

} // namespace harness
