// SPDX-License-Identifier: MIT
// Keys and clicks on kwin's seat: the kwin_fake_input tool (kwin's org_kde_kwin_fake_input), one
// for the whole test, sending keys by evdev code and clicks at a point of the layout.
#pragma once

#include <string>
#include <vector>

#include "harness/display.h"
#include "harness/process.h"

namespace harness {

class KwinFakeInput {
public:
    // Starts the tool as a client of the kwin the environment names, and waits until kwin has let
    // it in; throws if it does not.
    explicit KwinFakeInput(const EnvironmentChanges &compositor_environment);
    // Ends the tool's input, so that it ends; kills it after a bound.
    ~KwinFakeInput();
    KwinFakeInput(const KwinFakeInput &) = delete;
    KwinFakeInput &operator=(const KwinFakeInput &) = delete;

    // Each returns once kwin has handled everything sent.
    void press(const std::vector<int> &codes);
    void release(const std::vector<int> &codes);
    // The left button pressed and released at the point, in the layout's coordinates.
    void click(double x, double y);

private:
    // Sends a command and waits for the tool's answer; throws on any other answer.
    void send(const std::string &command);
    std::string read_line();

    // Its standard input and output are the socket; its standard error is kept for messages.
    Process tool_;
    std::string received_;
};

} // namespace harness
