// SPDX-License-Identifier: MIT
// The scene's geometry: a rectangle over the middle half of the viewport, as two indexed triangles.
#pragma once

#include <glad/gl.h>

// Uploads the vertex and index data once and records the layout in a vertex array object.
// Leaves neither a vertex array nor an array buffer bound.
void create_quad_mesh(GLuint &VAO, GLuint &VBO, GLuint &EBO);

// Binds VAO and draws both triangles; VAO stays bound.
void draw_quad_mesh(GLuint VAO);

void release_quad_mesh(GLuint VAO, GLuint VBO, GLuint EBO);
