// SPDX-License-Identifier: MIT
// The quad mesh's objects and the picture it draws, on a real OpenGL 3.3 core context.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/window_appearance.h"
#include "render/quad_mesh.h"
#include "render/shader_program.h"
#include "support/hidden_window.h"

namespace {

// Checks the quad mesh by what OpenGL itself reports and by the pixels it draws. SetUp creates the
// mesh anew for each test, and the tests then query buffers, vertex array and bindings, or draw
// and read the picture back. The window is a member, so its context is already current when SetUp
// makes its first OpenGL call, and ending it also disposes of objects that a test leaves behind.
class QuadMeshTest : public ::testing::Test {
protected:
    void SetUp() override { create_quad_mesh(VAO, VBO, EBO); }

    // Starts at -1 because a failed query leaves the variable untouched, and a 0 there could pass
    // for a real answer.
    GLint integer(GLenum name) const
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }

    GLint attribute_0(GLenum name) const
    {
        GLint value = -1;
        glGetVertexAttribiv(0, name, &value);
        return value;
    }

    // The buffer's whole contents, its size and its usage.
    std::vector<unsigned char> contents(GLenum target, GLuint buffer, GLint &usage) const
    {
        // Binding to GL_ELEMENT_ARRAY_BUFFER changes the vertex array bound at the time, so the
        // caller decides beforehand which one that is.
        glBindBuffer(target, buffer);
        GLint size = 0;
        glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        glGetBufferSubData(target, 0, size, bytes.data());
        return bytes;
    }

    harness::HiddenWindow context;
    GLuint VAO = 0;
    GLuint VBO = 0;
    GLuint EBO = 0;
};

// Copies the values' raw bytes, so the comparison with a buffer is exact, with no tolerance for
// floats, and covers the length too.
template <typename T> std::vector<unsigned char> bytes_of(const std::vector<T> &values)
{
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST_F(QuadMeshTest, BuffersHoldTheFourCornersAndTheTwoTriangles)
{
    GLint usage = 0;
    glBindVertexArray(0);
    // Four corners of three floats make 48 bytes: top right, bottom right, bottom left, top left.
    EXPECT_EQ(contents(GL_ARRAY_BUFFER, VBO, usage),
              bytes_of<float>({0.5f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(usage, GL_STATIC_DRAW);

    // Read through the vertex array, which is where the index buffer is bound.
    glBindVertexArray(VAO);
    // Triangles 0, 1, 3 and 1, 2, 3 share the diagonal from bottom right to top left and together
    // cover the rectangle.
    EXPECT_EQ(contents(GL_ELEMENT_ARRAY_BUFFER, EBO, usage), bytes_of<unsigned>({0, 1, 3, 1, 2, 3}));
    EXPECT_EQ(usage, GL_STATIC_DRAW);
}

TEST_F(QuadMeshTest, VertexArrayRecordsAttribute0AndTheIndexBuffer)
{
    glBindVertexArray(VAO);
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(EBO));
    EXPECT_EQ(attribute_0(GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    EXPECT_EQ(attribute_0(GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
    EXPECT_EQ(attribute_0(GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
    EXPECT_EQ(attribute_0(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
    // Three floats of 4 bytes each; a stride passed as 0 would draw the same but be reported as 0.
    EXPECT_EQ(attribute_0(GL_VERTEX_ATTRIB_ARRAY_STRIDE), 12);
    EXPECT_EQ(attribute_0(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), static_cast<GLint>(VBO));
    // Starts as a non-null pointer, so that the null expected below can only come from the query.
    void *offset = reinterpret_cast<void *>(1);
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    EXPECT_EQ(offset, nullptr);

    GLint enabled = GL_TRUE;
    // The number of attributes depends on the driver, so the loop asks for it; attribute 0 is the
    // one left out.
    const auto attributes = static_cast<GLuint>(integer(GL_MAX_VERTEX_ATTRIBS));
    for (GLuint index = 1; index < attributes; ++index) {
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE) << "attribute " << index;
    }
}

TEST_F(QuadMeshTest, NothingIsBoundAfterCreateAndTheVertexArrayStaysBoundAfterDraw)
{
    // SetUp has just created the mesh, so these are the bindings that creation left behind.
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);

    const GLuint program = build_shader_program();
    glUseProgram(program);
    draw_quad_mesh(VAO);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(VAO));
    glDeleteProgram(program);
}

TEST_F(QuadMeshTest, DrawsTheCentredOrangeRectangleOnTeal)
{
    const GLuint program = build_shader_program();
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    draw_quad_mesh(VAO);
    // Read before any buffer swap, while the drawing is still in the back buffer.
    EXPECT_EQ(harness::filled_scene_differences(context.read_back()), "");
    glDeleteProgram(program);
}

TEST_F(QuadMeshTest, ReleaseDeletesItsObjects)
{
    // The checks hold whether or not the variables are reset, as OpenGL answers false both for a
    // deleted name and for 0.
    release_quad_mesh(VAO, VBO, EBO);
    EXPECT_FALSE(glIsVertexArray(VAO));
    EXPECT_FALSE(glIsBuffer(VBO));
    EXPECT_FALSE(glIsBuffer(EBO));
}

} // namespace
