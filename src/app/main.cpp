// SPDX-License-Identifier: MIT
// The program's entry: opens the window, builds the scene and draws it every frame until the
// window is asked to close.
#include <cstdio>
#include <string>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/framebuffer_scale.h"
#include "app/gl_entry_points.h"
#include "app/keyboard_controls.h"
#include "app/standard_descriptors.h"
#include "app/window_appearance.h"
#include "render/quad_mesh.h"
#include "render/shader_program.h"
#ifdef _WIN32
#include "app/windows_error_box.h"
#endif

int main(int, char **)
{
    // Start-up
    fill_closed_standard_descriptors();
    if (!glfwInit())
        return -1;

    GLFWwindow *window = glfwCreateWindow(window_width, window_height, window_title, nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    // glad 2's loader that opens the system's OpenGL library and resolves the entry points itself;
    // its gladLoadGL would need GLFW's lookup handed in.
    gladLoaderLoadGL();

    // Calling an entry point that the context did not provide would crash.
    const std::string missing = missing_gl_entry_points();
    const char *version = glGetString ? reinterpret_cast<const char *>(glGetString(GL_VERSION)) : nullptr;
    if (!missing.empty() || !version) {
        // The string belongs to the context, which glfwTerminate destroys.
        const std::string report = std::string("triangle_rendering: cannot run on this OpenGL context (version ") +
                                   (version ? version : "unknown") + "): missing " +
                                   (missing.empty() ? "its version string" : missing);
        glfwTerminate();
#ifdef _WIN32
        // Started from Explorer, the program has no standard error, and the line would be lost.
        if (!has_standard_error()) {
            show_error_box(report);
            return -1;
        }
#endif
        std::fprintf(stderr, "%s\n", report.c_str());
        return -1;
    }

    std::printf("%s\n", version);

    const GLuint shader_program = build_shader_program();
    GLuint VAO = 0;
    GLuint VBO = 0;
    GLuint EBO = 0;
    create_quad_mesh(VAO, VBO, EBO);

    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    glfwSetKeyCallback(window, key_callback);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);

    // Frame loop
    while (!glfwWindowShouldClose(window)) {
        glPolygonMode(GL_FRONT_AND_BACK, wireframe_mode ? GL_LINE : GL_FILL);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(shader_program);
        draw_quad_mesh(VAO);
        glfwSwapBuffers(window);
        follow_scale_told_before_the_first_frame(window);
        glfwPollEvents();
    }

    // Shutdown
    release_quad_mesh(VAO, VBO, EBO);
    glDeleteProgram(shader_program);
    glfwTerminate();
    return 0;
}
