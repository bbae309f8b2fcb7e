// SPDX-License-Identifier: MIT
// Waits on a window's picture, on any display: read back until a judge finds it as expected.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "harness/display.h"
#include "harness/picture.h"

namespace harness {

// A picture of the window and what a judge found wrong with it: nothing, when it is as expected.
struct JudgedPicture {
    Picture picture;
    std::string differences;
};

// Reads the window back until the judge finds no differences, or the bound runs out; returns the
// last picture read and the judge's verdict on it.
JudgedPicture wait_for_picture(Display &display, WindowId window,
                               const std::function<std::string(const Picture &)> &judge,
                               std::chrono::milliseconds bound = 20s);

enum class Scene { filled, wireframe };
// The judge of a scene drawn at the output's scale: empty when the picture shows it.
std::string scene_differences(const Picture &picture, Scene scene, double scale = 1);
// Waits until the window shows the scene.
JudgedPicture wait_for_scene(Display &display, WindowId window, Scene scene, std::chrono::milliseconds bound = 20s);

} // namespace harness
