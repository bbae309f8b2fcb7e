// SPDX-License-Identifier: MIT
// The shader program built on a real OpenGL 3.3 core context.
#include <set>

#include <gtest/gtest.h>

#include "render/shader_program.h"
#include "support/hidden_window.h"

namespace {

class ShaderProgramTest : public ::testing::Test {
protected:
    harness::HiddenWindow context;
};

TEST_F(ShaderProgramTest, LinksOnA33ContextAndWritesNothing)
{
    testing::internal::CaptureStdout();
    const GLuint program = build_shader_program();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_TRUE(glIsProgram(program));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    // A vertex and a fragment stage, both already flagged for deletion. OpenGL lists attached
    // shaders in no defined order.
    GLsizei count = 0;
    GLuint shaders[4] = {};
    glGetAttachedShaders(program, 4, &count, shaders);
    std::multiset<GLint> types;
    for (GLsizei i = 0; i < count; ++i) {
        GLint deleted = GL_FALSE;
        glGetShaderiv(shaders[i], GL_DELETE_STATUS, &deleted);
        EXPECT_EQ(deleted, GL_TRUE) << "shader " << i;
        GLint type = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        types.insert(type);
    }
    EXPECT_EQ(types, (std::multiset<GLint>{GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}));

    // The position input is at attribute 0, where the quad mesh feeds it.
    EXPECT_EQ(glGetAttribLocation(program, "aPos"), 0);
}

} // namespace
