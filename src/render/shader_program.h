// SPDX-License-Identifier: MIT
// The scene's shader program: a pass-through vertex stage and a constant orange fragment stage.
#pragma once

#include <glad/gl.h>

// Compiles both stages and links them, with the window's context current. Compile and link
// failures are written to standard output; the program's name is returned whatever happened.
GLuint build_shader_program();
