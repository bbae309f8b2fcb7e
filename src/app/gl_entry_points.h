// Checks that loading gave the program every OpenGL entry point it calls.
#pragma once

#include <string>

// The names of the entry points that are missing, comma-separated; empty when none is.
std::string missing_gl_entry_points();
