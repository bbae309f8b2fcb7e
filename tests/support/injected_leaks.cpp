// SPDX-License-Identifier: MIT
// Preloaded into the program by the leak checkers' own test: loses blocks where the program's own
// code would, so that a suppression grown wide enough to hide the program's leaks is caught. It
// loses 16 ints in the call main makes to install its key handler, and 16 more each time GLFW
// calls that handler from its event dispatch, as a leak in one of the program's units would.
#include <dlfcn.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

GLFWkeyfun program_key_handler = nullptr;

// Kept out of line, so that the checkers' stacks show it.
__attribute__((noinline)) void lose_sixteen_ints()
{
    int *lost = new int[16];
    // Used, so that the compiler keeps the allocation; forgotten on return.
    __asm__ volatile("" : : "r"(lost) : "memory");
}

__attribute__((noinline)) void key_handler_that_leaks(GLFWwindow *window, int key, int scancode, int action, int mods)
{
    lose_sixteen_ints();
    program_key_handler(window, key, scancode, action, mods);
}

} // namespace

extern "C" GLFWkeyfun glfwSetKeyCallback(GLFWwindow *window, GLFWkeyfun callback)
{
    using SetKeyCallback = GLFWkeyfun (*)(GLFWwindow *, GLFWkeyfun);
    const auto glfw_own = reinterpret_cast<SetKeyCallback>(dlsym(RTLD_NEXT, "glfwSetKeyCallback"));
    lose_sixteen_ints();
    if (callback) {
        program_key_handler = callback;
        callback = key_handler_that_leaks;
    }
    return glfw_own(window, callback);
}
