// SPDX-License-Identifier: MIT
// Brings up the hidden window for in-process tests.
#include "support/hidden_window.h"

#include <stdexcept>

namespace harness {

HiddenWindow::HiddenWindow()
{
    EnvironmentChanges changes = server_.client_environment();
    changes["MESA_SHADER_CACHE_DIR"] = shader_cache_.path();
    // This changes the environment of the whole test process, and must come before glfwInit, which
    // connects to the display that the environment names.
    change_own_environment(changes);
    if (!glfwInit())
        throw std::runtime_error("GLFW cannot start");
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    window_ = glfwCreateWindow(window_width, window_height, "hidden test window", nullptr, nullptr);
    // The destructor does not run when a constructor throws, so each failure after glfwInit has to
    // terminate GLFW itself.
    if (!window_) {
        glfwTerminate();
        throw std::runtime_error("no OpenGL 3.3 core context");
    }
    glfwMakeContextCurrent(window_);
    // The loader looks up OpenGL's functions through the current context, so this has to follow
    // glfwMakeContextCurrent.
    if (!gladLoaderLoadGL()) {
        glfwTerminate();
        throw std::runtime_error("the OpenGL loader failed");
    }
}

// Destroys the window and its context too, while server_ is still running: members are destroyed
// only after this body.
HiddenWindow::~HiddenWindow() { glfwTerminate(); }

Picture HiddenWindow::read_back() const
{
    std::vector<unsigned char> rgba(static_cast<size_t>(window_width) * window_height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, window_width, window_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Picture picture;
    picture.width = window_width;
    picture.height = window_height;
    picture.pixels.resize(rgba.size() / 4);
    // OpenGL's rows start at the bottom; the picture's at the top.
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) {
            const unsigned char *p = &rgba[(static_cast<size_t>(y) * window_width + x) * 4];
            // Alpha is dropped. With a height of 4, row y = 0 lands in row 3.
            picture.pixels[static_cast<size_t>(window_height - 1 - y) * window_width + x] = {p[0], p[1], p[2]};
        }
    return picture;
}

} // namespace harness
