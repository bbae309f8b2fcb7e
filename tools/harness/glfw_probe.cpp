// SPDX-License-Identifier: MIT
// Preloaded into the program (LD_PRELOAD) to watch it from outside: logs every buffer swap, event
// poll, key event and framebuffer resize that passes through GLFW, with CLOCK_MONOTONIC times,
// the program's calls that set up and end GLFW (initialisation, hints, window creation, swap
// interval, termination), and on Wayland each buffer attached to the window's surface with its
// size, to the file named by GLFW_PROBE_LOG. With GLFW_PROBE_CLOSE_AFTER_SWAPS=N it asks the window
// to close after the Nth swap, as the frame's close button would; with GLFW_PROBE_HOLD_SECOND_SWAP
// naming a file, the second swap waits (20 s at most) until that file exists, so that a recorder
// can take the first frame on show before a second one replaces it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <dlfcn.h>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "harness/probe_clock.h"

#ifdef PROBE_WATCHES_WAYLAND
#include <map>

#include <wayland-client-core.h>
#endif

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

#ifdef PROBE_WATCHES_WAYLAND
// The window's own surface, once GLFW has made it: the one Mesa attaches the frames to.
wl_proxy *window_surface = nullptr;
// Each buffer's size in pixels, as it was made.
std::map<const wl_proxy *, std::pair<int, int>> buffer_sizes;

// GLFW 3.4's Wayland surface of the window; none on X11, or on a GLFW without that platform.
wl_proxy *wayland_surface_of(GLFWwindow *window)
{
    constexpr int platform_wayland = 0x00060003; // GLFW_PLATFORM_WAYLAND
    const auto platform = next<int (*)()>("glfwGetPlatform");
    const auto surface = next<wl_proxy *(*)(GLFWwindow *)>("glfwGetWaylandWindow");
    return platform && surface && platform() == platform_wayland ? surface(window) : nullptr;
}
#endif

} // namespace

extern "C" {

#ifdef PROBE_WATCHES_WAYLAND
// Every request of libwayland's clients passes through here, Mesa's and GLFW's alike: GLFW calls
// libwayland through pointers of its own, but libwayland makes each request through this one.
wl_proxy *wl_proxy_marshal_array_flags(wl_proxy *proxy, uint32_t opcode, const wl_interface *interface,
                                       uint32_t version, uint32_t flags, wl_argument *args)
{
    // GLFW and Mesa load libwayland where the probe's own lookups (RTLD_NEXT) do not reach it.
    static void *const wayland = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    static const auto real =
        reinterpret_cast<wl_proxy *(*)(wl_proxy *, uint32_t, const wl_interface *, uint32_t, uint32_t, wl_argument *)>(
            dlsym(wayland, "wl_proxy_marshal_array_flags"));
    static const auto class_of = reinterpret_cast<const char *(*)(wl_proxy *)>(dlsym(wayland, "wl_proxy_get_class"));
    static const auto id_of = reinterpret_cast<uint32_t (*)(wl_proxy *)>(dlsym(wayland, "wl_proxy_get_id"));
    const std::string_view name = class_of(proxy);
    // Mesa attaches through a wrapper of the surface, which has the surface's id.
    if (name == "wl_surface" && opcode == 1 /* attach */ && window_surface && id_of(proxy) == id_of(window_surface)) {
        const auto found = buffer_sizes.find(reinterpret_cast<const wl_proxy *>(args[0].o));
        const auto size = found == buffer_sizes.end() ? std::make_pair(-1, -1) : found->second;
        if (FILE *file = log_file())
            std::fprintf(file, "attach %d %d %lld\n", size.first, size.second, now_ns());
    }
    wl_proxy *const made = real(proxy, opcode, interface, version, flags, args);
    // wl_shm_pool.create_buffer(id, offset, width, height, stride, format) and
    // zwp_linux_buffer_params_v1.create_immed(id, width, height, format, flags).
    if (name == "wl_shm_pool" && opcode == 0 && made)
        buffer_sizes[made] = {args[2].i, args[3].i};
    else if (name == "zwp_linux_buffer_params_v1" && opcode == 3 && made)
        buffer_sizes[made] = {args[1].i, args[2].i};
    return made;
}
#endif

void glfwSwapBuffers(GLFWwindow *window)
{
    static const auto real = next<void (*)(GLFWwindow *)>("glfwSwapBuffers");
    static const long long close_after = [] {
        const char *text = std::getenv("GLFW_PROBE_CLOSE_AFTER_SWAPS");
        return text ? std::atoll(text) : 0LL;
    }();
    static long long swaps = 0;
    static const char *const hold = std::getenv("GLFW_PROBE_HOLD_SECOND_SWAP");

    if (hold && swaps == 1)
        for (int waited = 0; waited < 20000 && access(hold, F_OK) != 0; ++waited)
            usleep(1000);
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
#ifdef PROBE_WATCHES_WAYLAND
        window_surface = wayland_surface_of(window);
#endif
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
