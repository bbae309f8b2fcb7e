// SPDX-License-Identifier: MIT
// The viewport kept to the window's first content area when the window's scale changes.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/window_appearance.h"

// When the ratio of the framebuffer's size to the window's changes (the window learns its
// output's scale, or moves to an output of another scale), sets the viewport to the window's
// first content area in framebuffer pixels. A resize at the same scale leaves the viewport as it
// is. The program also calls it once itself, with the framebuffer's size when it installs it.
void framebuffer_size_callback(GLFWwindow *window, int width, int height);
