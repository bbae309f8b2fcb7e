// SPDX-License-Identifier: MIT
// Builds the scene's shader program from its two embedded GLSL sources.
#include "render/shader_program.h"

#include <cstdio>

// Both stages are compiled in turn, attached to one program object and linked, with a single
// status variable and log buffer passed through the checks. A failed compile is reported but does
// not stop the build, so the link still runs and can add a report of its own. Location 0 in the
// vertex source must match the attribute index the quad mesh sets up.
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

// The messages passed in end with a newline, so the log starts on its own line. The flush gets the
// text out even when standard output is buffered and the program later ends abnormally.
void report(const char *message, const char *info_log)
{
    std::printf("%s%s\n", message, info_log);
    std::fflush(stdout);
}

// Compiles one stage and reports its failure with `message`. The status and the log buffer are
// the build's, reused by each of its checks.
GLuint compile_shader(GLenum stage, const char *source, const char *message, GLint &success, char (&info_log)[512])
{
    const GLuint shader = glCreateShader(stage);
    // The null length array makes OpenGL read the source up to its terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &success);
    if (!success) {
        // The parameter is a reference to an array, so sizeof gives 512; with a plain pointer it
        // would give the pointer's size. A longer log is cut to 511 characters and a terminator.
        glGetShaderInfoLog(shader, sizeof info_log, nullptr, info_log);
        report(message, info_log);
    }
    return shader;
}

} // namespace

GLuint build_shader_program()
{
    GLint success = 0;
    char info_log[512] = "";

    const GLuint vertex_shader = compile_shader(GL_VERTEX_SHADER, vertex_shader_source,
                                                "ERROR::SHADER::VERTEX::COMPILATION_FAILED\n", success, info_log);
    const GLuint fragment_shader = compile_shader(GL_FRAGMENT_SHADER, fragment_shader_source,
                                                  "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n", success, info_log);

    const GLuint shader_program = glCreateProgram();
    glAttachShader(shader_program, vertex_shader);
    glAttachShader(shader_program, fragment_shader);
    glLinkProgram(shader_program);
    // Overwrites the compile status, so from here success speaks for the link alone.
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
