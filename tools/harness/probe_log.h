// SPDX-License-Identifier: MIT
// Reading what the preloaded GLFW probe logged of a run: swaps, polls, key events, framebuffer
// resizes, the calls that set up and end GLFW, and on Wayland the buffers attached to the window,
// in order.
#pragma once

#include <string>
#include <vector>

#include "harness/process.h"

namespace harness {

struct ProbeEvent {
    enum class Kind { swap, poll_begin, key, framebuffer, call, attach } kind;
    int key = 0;    // GLFW key token, for key events
    int action = 0; // GLFW_RELEASE 0, GLFW_PRESS 1, GLFW_REPEAT 2
    // The framebuffer's new size in pixels, for framebuffer events; the buffer's, for attach events
    // (-1 where the probe did not see the buffer made).
    int width = 0;
    int height = 0;
    long long time_ns = 0;
    std::string call; // for calls: "glfwCreateWindow(640, 480, \"title\", NULL, NULL) = window"
};

// Preloads the probe (a path in the build tree, see built_file) into the program and has it log
// to the file.
EnvironmentChanges probe_environment(const std::string &probe_library, const std::string &log_path);

// The complete lines logged so far.
std::vector<ProbeEvent> read_probe_log(const std::string &log_path);

// The buffers attached to the window's surface, in order (Wayland only).
std::vector<ProbeEvent> attached_buffers(const std::vector<ProbeEvent> &events);

// The program's calls to glfwInit, the window hints, glfwCreateWindow, glfwSwapInterval and
// glfwTerminate, in order.
std::vector<std::string> glfw_calls(const std::vector<ProbeEvent> &events);

} // namespace harness
