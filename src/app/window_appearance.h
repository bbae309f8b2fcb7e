// SPDX-License-Identifier: MIT
// What the window shows, said once for the program, the benchmark's baseline, the harness and the
// tests: its title, its content area when it opens, and the scene's two colours. The build reads
// these declarations, in this form, for what it writes beside the program: the manual page, the
// desktop entry, the icon, the metainfo, and the Windows resources and README
// (cmake/window_appearance.cmake).
#pragma once

constexpr const char *window_title = "OpenGL Triangle Rendering";

// In screen coordinates.
constexpr int window_width = 640;
constexpr int window_height = 480;

// Red, green, blue and alpha. The fragment stage's GLSL text says the same orange in its own
// words; the render test's picture of the drawn mesh holds the two together.
constexpr float clear_colour[4] = {0.2f, 0.3f, 0.3f, 1.0f};
constexpr float fragment_colour[4] = {1.0f, 0.5f, 0.2f, 1.0f};
