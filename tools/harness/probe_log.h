// Reading what the preloaded GLFW probe logged of a run: swaps, polls and key events, in order.
#pragma once

#include <string>
#include <vector>

#include "harness/x_harness.h"

namespace harness {

struct ProbeEvent {
    enum class Kind { swap, poll_begin, poll_end, key } kind;
    int key = 0;    // GLFW key token, for key events
    int action = 0; // GLFW_RELEASE 0, GLFW_PRESS 1, GLFW_REPEAT 2
    long long time_ns = 0;
};

// Preloads the probe into the program and has it log to the file.
EnvironmentChanges probe_environment(const std::string &probe_library, const std::string &log_path);

// The complete lines logged so far.
std::vector<ProbeEvent> read_probe_log(const std::string &log_path);

} // namespace harness
