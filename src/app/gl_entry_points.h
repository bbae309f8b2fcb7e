// Checks that loading gave the program every OpenGL entry point it calls.
#pragma once

#include <string>

// Empty when the current context can run the program; otherwise one line that says what is
// missing, with the context's version string where one can be read.
std::string describe_missing_gl_entry_points();
