// SPDX-License-Identifier: MIT
// The benchmark's baseline: the same GLFW window and context and the same loader as the program,
// clearing and swapping every frame, with no scene.
#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/window_appearance.h"

int main()
{
    if (!glfwInit())
        return -1;
    GLFWwindow *window = glfwCreateWindow(window_width, window_height, window_title, nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    gladLoaderLoadGL();
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glfwTerminate();
    return 0;
}
