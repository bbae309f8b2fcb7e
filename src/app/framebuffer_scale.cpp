// SPDX-License-Identifier: MIT
// The framebuffer-size handler, called by GLFW from inside the frame loop's event poll, and once
// by the loop itself after the first frame.
#include "app/framebuffer_scale.h"

#include <cmath>

#include <glad/gl.h>

namespace {

// As OpenGL set it when the context was first made current: one pixel a screen coordinate, the
// size the window's surface was made at, even where the compositor had already told it its scale.
int viewport_width = window_width;
int viewport_height = window_height;

bool first_frame_swapped = false;

} // namespace

void framebuffer_size_callback(GLFWwindow *window, int width, int height)
{
    int screen_width = 0;
    int screen_height = 0;
    glfwGetWindowSize(window, &screen_width, &screen_height);
    // Minimised, a window on Windows has no size to take a ratio of.
    if (screen_width <= 0 || screen_height <= 0 || width <= 0 || height <= 0)
        return;
    // From the sizes themselves, not the content scale: that follows the monitor's DPI on Windows
    // and Xft.dpi on X11, where the framebuffer keeps one pixel a screen coordinate.
    const int scaled_width = static_cast<int>(std::lround(static_cast<double>(window_width) * width / screen_width));
    const int scaled_height =
        static_cast<int>(std::lround(static_cast<double>(window_height) * height / screen_height));
    if (scaled_width == viewport_width && scaled_height == viewport_height)
        return;
    viewport_width = scaled_width;
    viewport_height = scaled_height;
    glViewport(0, 0, viewport_width, viewport_height);
}

void follow_scale_told_before_the_first_frame(GLFWwindow *window)
{
    if (first_frame_swapped)
        return;
    first_frame_swapped = true;
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    framebuffer_size_callback(window, width, height);
}
