// SPDX-License-Identifier: MIT
// Linked into every instrumented executable of the sanitizer build: the sanitizers' options, and
// the leaks that belong to the OpenGL driver, the X libraries and, on Wayland, libdecor (a proxy it
// never destroys, allocated in libwayland-client) and fontconfig (which libdecor's plugin loads),
// never to the program's own code.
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
    return "leak:swrast_dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libLLVM\n"
           "leak:libX11.so\n"
           "leak:libwayland-client.so\n"
           "leak:libfontconfig.so\n";
}

} // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
