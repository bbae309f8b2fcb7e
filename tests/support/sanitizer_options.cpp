// SPDX-License-Identifier: MIT
// Linked into every instrumented executable of the sanitizer build: the sanitizers' options, and
// the leaks that belong to libraries, never to the program's own code. LeakSanitizer's stacks
// stop at the first frame of a library built without frame pointers, so a suppression can name
// no more than the library that allocated the block; and it hides every block with that library
// anywhere in its stack, so none names a library that the stack of a block the program loses
// reaches before it stops (libglfw, which calls its handlers; libc, which calls main). The leak
// checkers' test holds them to that:
// - libGLX_mesa.so: Mesa 25's GLX (Debian 13) loses blocks of what it sets up for a context.
// - libwayland-client.so: GLFW 3.4 on Wayland never destroys its window's viewport and
//   fractional-scale objects, proxies that libwayland-client allocates.
// - libfontconfig.so: fontconfig, which libdecor's cairo plugin loads to lay out the title on
//   Wayland, keeps what it parsed and matched until the process ends.
// The runtimes look these names up, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

const char *__asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:print_suppressions=0";
}

const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

const char *__lsan_default_suppressions()
{
    return "leak:libGLX_mesa.so\n"
           "leak:libwayland-client.so\n"
           "leak:libfontconfig.so\n";
}

} // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
