// The entry points the program calls, as the loader left them.
#include "app/gl_entry_points.h"

#include <glad/gl.h>

namespace {

struct EntryPoint {
    const char *name;
    const void *address;
};

} // namespace

std::string missing_gl_entry_points()
{
    // Read at call time: the loader fills these in when it loads.
    const EntryPoint used[] = {
        {"glGetString", reinterpret_cast<const void *>(glGetString)},
        {"glClearColor", reinterpret_cast<const void *>(glClearColor)},
        {"glPolygonMode", reinterpret_cast<const void *>(glPolygonMode)},
        {"glClear", reinterpret_cast<const void *>(glClear)},
        {"glUseProgram", reinterpret_cast<const void *>(glUseProgram)},
        {"glDeleteProgram", reinterpret_cast<const void *>(glDeleteProgram)},
        {"glCreateShader", reinterpret_cast<const void *>(glCreateShader)},
        {"glShaderSource", reinterpret_cast<const void *>(glShaderSource)},
        {"glCompileShader", reinterpret_cast<const void *>(glCompileShader)},
        {"glGetShaderiv", reinterpret_cast<const void *>(glGetShaderiv)},
        {"glGetShaderInfoLog", reinterpret_cast<const void *>(glGetShaderInfoLog)},
        {"glCreateProgram", reinterpret_cast<const void *>(glCreateProgram)},
        {"glAttachShader", reinterpret_cast<const void *>(glAttachShader)},
        {"glLinkProgram", reinterpret_cast<const void *>(glLinkProgram)},
        {"glGetProgramiv", reinterpret_cast<const void *>(glGetProgramiv)},
        {"glGetProgramInfoLog", reinterpret_cast<const void *>(glGetProgramInfoLog)},
        {"glDeleteShader", reinterpret_cast<const void *>(glDeleteShader)},
        {"glGenVertexArrays", reinterpret_cast<const void *>(glGenVertexArrays)},
        {"glGenBuffers", reinterpret_cast<const void *>(glGenBuffers)},
        {"glBindVertexArray", reinterpret_cast<const void *>(glBindVertexArray)},
        {"glBindBuffer", reinterpret_cast<const void *>(glBindBuffer)},
        {"glBufferData", reinterpret_cast<const void *>(glBufferData)},
        {"glVertexAttribPointer", reinterpret_cast<const void *>(glVertexAttribPointer)},
        {"glEnableVertexAttribArray", reinterpret_cast<const void *>(glEnableVertexAttribArray)},
        {"glDrawElements", reinterpret_cast<const void *>(glDrawElements)},
        {"glDeleteVertexArrays", reinterpret_cast<const void *>(glDeleteVertexArrays)},
        {"glDeleteBuffers", reinterpret_cast<const void *>(glDeleteBuffers)},
    };

    std::string missing;
    for (const EntryPoint &entry_point : used) {
        if (entry_point.address == nullptr) {
            missing += missing.empty() ? "" : ", ";
            missing += entry_point.name;
        }
    }

    return missing;
}
