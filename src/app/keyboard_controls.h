// SPDX-License-Identifier: MIT
// Keyboard controls: Escape closes the window, holding P shows the wireframe.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// True while P is held; the frame loop reads it at the start of every frame.
extern bool wireframe_mode;

void key_callback(GLFWwindow *window, int key, int scancode, int action, int mods);
