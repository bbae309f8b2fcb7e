// SPDX-License-Identifier: MIT
// Preloaded into the program (LD_PRELOAD) to watch it from outside: logs every buffer swap, event
// poll, key event and framebuffer resize that passes through GLFW, with CLOCK_MONOTONIC times,
// and the program's calls that set up and end GLFW (initialisation, hints, window creation, swap
// interval, termination), to the file named by GLFW_PROBE_LOG. With GLFW_PROBE_CLOSE_AFTER_SWAPS=N
// it asks the window to close after the Nth swap, as the frame's close button would.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/probe_clock.h"

namespace {

using harness::now_ns;

FILE *log_file()
{
    static FILE *file = [] {
        const char *path = std::getenv("GLFW_PROBE_LOG");
        FILE *opened = path ? std::fopen(path, "w") : nullptr;
        // Whole lines only, so that a reader never sees half of one.
        if (opened)
            std::setvbuf(opened, nullptr, _IOLBF, 0);
        return opened;
    }();
    return file;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Above zero while one of the logged calls runs, so that GLFW's own use of them (glfwInit resets
// the window hints, for one) is not taken for the program's.
int depth_in_glfw = 0;

// Logs one of the program's own calls, as "call glfwName(arguments)[ = result]".
__attribute__((format(printf, 1, 2))) void log_call(const char *format, ...)
{
    FILE *file = log_file();
    if (!file || depth_in_glfw > 0)
        return;
    std::fputs("call ", file);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
}

GLFWkeyfun program_key_callback = nullptr;

void logged_key_callback(GLFWwindow *window, int key, int scancode, int action, int mods)
{
    if (FILE *file = log_file())
        std::fprintf(file, "key %d %d %lld\n", key, action, now_ns());
    if (program_key_callback)
        program_key_callback(window, key, scancode, action, mods);
}

GLFWframebuffersizefun program_framebuffer_size_callback = nullptr;

void logged_framebuffer_size_callback(GLFWwindow *window, int width, int height)
{
    if (FILE *file = log_file())
        std::fprintf(file, "framebuffer %d %d %lld\n", width, height, now_ns());
    if (program_framebuffer_size_callback)
        program_framebuffer_size_callback(window, width, height);
}

} // namespace

extern "C" {

void glfwSwapBuffers(GLFWwindow *window)
{
    static const auto real = next<void (*)(GLFWwindow *)>("glfwSwapBuffers");
    static const long long close_after = [] {
        const char *text = std::getenv("GLFW_PROBE_CLOSE_AFTER_SWAPS");
        return text ? std::atoll(text) : 0LL;
    }();
    static long long swaps = 0;

    real(window);
    if (FILE *file = log_file())
        std::fprintf(file, "swap %lld\n", now_ns());
    if (++swaps == close_after)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void glfwPollEvents()
{
    static const auto real = next<void (*)()>("glfwPollEvents");
    if (FILE *file = log_file())
        std::fprintf(file, "poll-begin\n");
    real();
}

GLFWkeyfun glfwSetKeyCallback(GLFWwindow *window, GLFWkeyfun callback)
{
    static const auto real = next<GLFWkeyfun (*)(GLFWwindow *, GLFWkeyfun)>("glfwSetKeyCallback");
    const GLFWkeyfun previous = program_key_callback;
    program_key_callback = callback;
    real(window, callback ? logged_key_callback : nullptr);
    return previous;
}

// Installed on the window from its creation on, whether the program installs one or not.
GLFWframebuffersizefun glfwSetFramebufferSizeCallback(GLFWwindow *, GLFWframebuffersizefun callback)
{
    const GLFWframebuffersizefun previous = program_framebuffer_size_callback;
    program_framebuffer_size_callback = callback;
    return previous;
}

int glfwInit()
{
    static const auto real = next<int (*)()>("glfwInit");
    ++depth_in_glfw;
    const int result = real();
    --depth_in_glfw;
    log_call("glfwInit() = %s", result ? "GLFW_TRUE" : "GLFW_FALSE");
    return result;
}

void glfwTerminate()
{
    static const auto real = next<void (*)()>("glfwTerminate");
    // Before the call, which may not return.
    log_call("glfwTerminate()");
    ++depth_in_glfw;
    real();
    --depth_in_glfw;
}

void glfwDefaultWindowHints()
{
    static const auto real = next<void (*)()>("glfwDefaultWindowHints");
    log_call("glfwDefaultWindowHints()");
    ++depth_in_glfw;
    real();
    --depth_in_glfw;
}

void glfwWindowHint(int hint, int value)
{
    static const auto real = next<void (*)(int, int)>("glfwWindowHint");
    log_call("glfwWindowHint(0x%08X, %d)", hint, value);
    ++depth_in_glfw;
    real(hint, value);
    --depth_in_glfw;
}

void glfwWindowHintString(int hint, const char *value)
{
    static const auto real = next<void (*)(int, const char *)>("glfwWindowHintString");
    log_call("glfwWindowHintString(0x%08X, \"%s\")", hint, value ? value : "(null)");
    ++depth_in_glfw;
    real(hint, value);
    --depth_in_glfw;
}

GLFWwindow *glfwCreateWindow(int width, int height, const char *title, GLFWmonitor *monitor, GLFWwindow *share)
{
    static const auto real =
        next<GLFWwindow *(*)(int, int, const char *, GLFWmonitor *, GLFWwindow *)>("glfwCreateWindow");
    ++depth_in_glfw;
    GLFWwindow *const window = real(width, height, title, monitor, share);
    if (window) {
        next<GLFWframebuffersizefun (*)(GLFWwindow *, GLFWframebuffersizefun)>("glfwSetFramebufferSizeCallback")(
            window, logged_framebuffer_size_callback);
        // A scale told during the call (GNOME and KDE tell it with the first configure) has
        // resized the framebuffer before any callback could be installed: logged as that resize.
        int framebuffer_width = 0;
        int framebuffer_height = 0;
        next<void (*)(GLFWwindow *, int *, int *)>("glfwGetFramebufferSize")(window, &framebuffer_width,
                                                                             &framebuffer_height);
        if (FILE *file = log_file(); file && (framebuffer_width != width || framebuffer_height != height))
            std::fprintf(file, "framebuffer %d %d %lld\n", framebuffer_width, framebuffer_height, now_ns());
    }
    --depth_in_glfw;
    log_call("glfwCreateWindow(%d, %d, \"%s\", %s, %s) = %s", width, height, title ? title : "(null)",
             monitor ? "monitor" : "NULL", share ? "window" : "NULL", window ? "window" : "NULL");
    return window;
}

void glfwSwapInterval(int interval)
{
    static const auto real = next<void (*)(int)>("glfwSwapInterval");
    log_call("glfwSwapInterval(%d)", interval);
    ++depth_in_glfw;
    real(interval);
    --depth_in_glfw;
}

} // extern "C"
