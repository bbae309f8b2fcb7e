// SPDX-License-Identifier: MIT
// The viewport kept to the window's first content area when the window's scale changes.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/window_appearance.h"

// When the ratio of the framebuffer's size to the window's changes (the window learns its
// output's scale, or moves to an output of another scale), sets the viewport to the window's
// first content area in framebuffer pixels. A resize at the same scale leaves the viewport as it
// is.
void framebuffer_size_callback(GLFWwindow *window, int width, int height);

// Called after each swap; after the first, hands the handler the framebuffer's size once. GNOME
// and KDE tell a Wayland window its scale inside glfwCreateWindow, before the handler was there
// to hear it, but after Mesa made the buffer the first frame is drawn into, at the window's first
// size: the viewport follows the scale from the second frame on, whose buffer has the new size.
void follow_scale_told_before_the_first_frame(GLFWwindow *window);
