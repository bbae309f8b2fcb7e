// SPDX-License-Identifier: MIT
// A hidden GLFW window with an OpenGL 3.3 core context, current on this thread, on a private
// Xvfb: the context for tests that call the program's functions directly.
#pragma once

#include <memory>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/picture.h"
#include "harness/process.h"
#include "harness/xvfb_server.h"

namespace harness {

class HiddenWindow {
public:
    HiddenWindow();
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow &) = delete;
    HiddenWindow &operator=(const HiddenWindow &) = delete;

    GLFWwindow *window() const { return window_; }
    // The colour buffer being drawn, read with glReadPixels.
    Picture read_back() const;

private:
    XvfbServer server_;
    TempDir shader_cache_;
    GLFWwindow *window_ = nullptr;
};

} // namespace harness
