// SPDX-License-Identifier: MIT
// Reading what the preloaded GLFW probe logged of a run: swaps, polls, key events, framebuffer
// resizes and the calls that set up and end GLFW, in order.
#pragma once

#include <string>
#include <vector>

#include "harness/process.h"

namespace harness {

struct ProbeEvent {
    enum class Kind { swap, poll_begin, key, framebuffer, call } kind;
    int key = 0;    // GLFW key token, for key events
    int action = 0; // GLFW_RELEASE 0, GLFW_PRESS 1, GLFW_REPEAT 2
    int width = 0;  // the framebuffer's new size in pixels, for framebuffer events
    int height = 0;
    long long time_ns = 0;
    std::string call; // for calls: "glfwCreateWindow(640, 480, \"title\", NULL, NULL) = window"
};

// Preloads the probe (a path in the build tree, see built_file) into the program and has it log
// to the file.
EnvironmentChanges probe_environment(const std::string &probe_library, const std::string &log_path);

// The complete lines logged so far.
std::vector<ProbeEvent> read_probe_log(const std::string &log_path);

// The program's calls to glfwInit, the window hints, glfwCreateWindow, glfwSwapInterval and
// glfwTerminate, in order.
std::vector<std::string> glfw_calls(const std::vector<ProbeEvent> &events);

} // namespace harness
