// SPDX-License-Identifier: MIT
// Creates, draws and releases the quad mesh.
#include "render/quad_mesh.h"

namespace {

// Clip-space positions (x, y, z), used as they are by the vertex stage.
const float vertices[] = {
    0.5f,  0.5f,  0.0f, // top right
    0.5f,  -0.5f, 0.0f, // bottom right
    -0.5f, -0.5f, 0.0f, // bottom left
    -0.5f, 0.5f,  0.0f, // top left
};

// Two triangles sharing the edge from the bottom-right to the top-left corner.
const unsigned int indices[] = {
    0, 1, 3, // top right, bottom right, top left
    1, 2, 3, // bottom right, bottom left, top left
};
constexpr GLsizei index_count = sizeof indices / sizeof indices[0];

} // namespace

void create_quad_mesh(GLuint &VAO, GLuint &VBO, GLuint &EBO)
{
    glGenVertexArrays(1, &VAO);
    glGenBuffers(1, &VBO);
    glGenBuffers(1, &EBO);

    glBindVertexArray(VAO);

    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, EBO);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);

    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);

    // Attribute 0 has recorded VBO. The index buffer stays bound: unbinding it while
    // VAO is bound would take it out of VAO.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void draw_quad_mesh(GLuint VAO)
{
    glBindVertexArray(VAO);
    glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_INT, nullptr);
}

void release_quad_mesh(GLuint VAO, GLuint VBO, GLuint EBO)
{
    glDeleteVertexArrays(1, &VAO);
    glDeleteBuffers(1, &VBO);
    glDeleteBuffers(1, &EBO);
}
