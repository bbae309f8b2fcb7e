// SPDX-License-Identifier: MIT
// Builds the scene's shader program from its two embedded GLSL sources.
#include "render/shader_program.h"

#include <cstdio>

const char *const vertex_shader_source = "#version 330 core\n"
                                         "layout (location = 0) in vec3 aPos;\n"
                                         "void main()\n"
                                         "{\n"
                                         "   gl_Position = vec4(aPos.x, aPos.y, aPos.z, 1.0);\n"
                                         "}";

const char *const fragment_shader_source = "#version 330 core\n"
                                           "out vec4 FragColor;\n"
                                           "void main()\n"
                                           "{\n"
                                           "   FragColor = vec4(1.0f, 0.5f, 0.2f, 1.0f);\n"
                                           "}\n";

namespace {

void report(const char *message, const char *info_log)
{
    std::printf("%s%s\n", message, info_log);
    std::fflush(stdout);
}

} // namespace

GLuint build_shader_program()
{
    int success = 0;
    char info_log[512] = "";

    const GLuint vertex_shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex_shader, 1, &vertex_shader_source, nullptr);
    glCompileShader(vertex_shader);
    glGetShaderiv(vertex_shader, GL_COMPILE_STATUS, &success);
    if (!success) {
        glGetShaderInfoLog(vertex_shader, sizeof info_log, nullptr, info_log);
        report("ERROR::SHADER::VERTEX::COMPILATION_FAILED\n", info_log);
    }

    const GLuint fragment_shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment_shader, 1, &fragment_shader_source, nullptr);
    glCompileShader(fragment_shader);
    glGetShaderiv(fragment_shader, GL_COMPILE_STATUS, &success);
    if (!success) {
        glGetShaderInfoLog(fragment_shader, sizeof info_log, nullptr, info_log);
        report("ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n", info_log);
    }

    const GLuint shader_program = glCreateProgram();
    glAttachShader(shader_program, vertex_shader);
    glAttachShader(shader_program, fragment_shader);
    glLinkProgram(shader_program);
    glGetProgramiv(shader_program, GL_LINK_STATUS, &success);
    if (!success) {
        glGetProgramInfoLog(shader_program, sizeof info_log, nullptr, info_log);
        report("ERROR::SHADER::PROGRAM::LINKING_FAILED\n", info_log);
    }

    // The linked program keeps working without its shader objects.
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    return shader_program;
}
