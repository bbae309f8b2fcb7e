// Preloaded into the program (LD_PRELOAD) to watch it from outside: logs every buffer swap, event
// poll and key event that passes through GLFW, with CLOCK_MONOTONIC times, to the file named by
// GLFW_PROBE_LOG. With GLFW_PROBE_CLOSE_AFTER_SWAPS=N it asks the window to close after the Nth
// swap, as the frame's close button would.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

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

long long now_ns()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time.tv_sec * 1000000000LL + time.tv_nsec;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

GLFWkeyfun program_key_callback = nullptr;

void logged_key_callback(GLFWwindow *window, int key, int scancode, int action, int mods)
{
    if (FILE *file = log_file())
        std::fprintf(file, "key %d %d %lld\n", key, action, now_ns());
    if (program_key_callback)
        program_key_callback(window, key, scancode, action, mods);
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
    FILE *file = log_file();
    if (file)
        std::fprintf(file, "poll-begin\n");
    real();
    if (file)
        std::fprintf(file, "poll-end\n");
}

GLFWkeyfun glfwSetKeyCallback(GLFWwindow *window, GLFWkeyfun callback)
{
    static const auto real = next<GLFWkeyfun (*)(GLFWwindow *, GLFWkeyfun)>("glfwSetKeyCallback");
    const GLFWkeyfun previous = program_key_callback;
    program_key_callback = callback;
    real(window, callback ? logged_key_callback : nullptr);
    return previous;
}

} // extern "C"
