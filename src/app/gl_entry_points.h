// SPDX-License-Identifier: MIT
// Checks that loading gave the program every OpenGL entry point it calls.
#pragma once

#include <string>

// Every OpenGL entry point the program calls, each as X(name).
#define FOR_EACH_USED_GL_ENTRY_POINT(X)                                                                                \
    X(glGetString)                                                                                                     \
    X(glClearColor)                                                                                                    \
    X(glPolygonMode)                                                                                                   \
    X(glClear)                                                                                                         \
    X(glUseProgram)                                                                                                    \
    X(glDeleteProgram)                                                                                                 \
    X(glCreateShader)                                                                                                  \
    X(glShaderSource)                                                                                                  \
    X(glCompileShader)                                                                                                 \
    X(glGetShaderiv)                                                                                                   \
    X(glGetShaderInfoLog)                                                                                              \
    X(glCreateProgram)                                                                                                 \
    X(glAttachShader)                                                                                                  \
    X(glLinkProgram)                                                                                                   \
    X(glGetProgramiv)                                                                                                  \
    X(glGetProgramInfoLog)                                                                                             \
    X(glDeleteShader)                                                                                                  \
    X(glGenVertexArrays)                                                                                               \
    X(glGenBuffers)                                                                                                    \
    X(glBindVertexArray)                                                                                               \
    X(glBindBuffer)                                                                                                    \
    X(glBufferData)                                                                                                    \
    X(glVertexAttribPointer)                                                                                           \
    X(glEnableVertexAttribArray)                                                                                       \
    X(glDrawElements)                                                                                                  \
    X(glDeleteVertexArrays)                                                                                            \
    X(glDeleteBuffers)                                                                                                 \
    X(glViewport)

// The names of the entry points that are missing, comma-separated; empty when none is.
std::string missing_gl_entry_points();
