// SPDX-License-Identifier: MIT
// The keyboard handler, called by GLFW from inside the frame loop's event poll.
#include "app/keyboard_controls.h"

// Defined beside its only writer; the frame loop only reads it.
bool wireframe_mode = false;

void key_callback(GLFWwindow *window, int key, int, int action, int)
{
    if (key == GLFW_KEY_ESCAPE) {
        if (action == GLFW_PRESS)
            glfwSetWindowShouldClose(window, GLFW_TRUE);
    } else if (key == GLFW_KEY_P) {
        // Momentary, not a toggle; key repeat changes nothing.
        if (action == GLFW_PRESS)
            wireframe_mode = true;
        else if (action == GLFW_RELEASE)
            wireframe_mode = false;
    }
}
