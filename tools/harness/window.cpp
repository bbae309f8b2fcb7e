// SPDX-License-Identifier: MIT
// Waits on a window's picture.
#include "harness/window.h"

#include "harness/process.h"

namespace harness {

// Polls a window's picture until a judge accepts it or the bound runs out. An empty string means
// success all along the way: wait_for_scene has scene_differences pick the filled or the wireframe
// check, and wait_for_picture stops at the first empty verdict. Picture and verdict are replaced
// together on each try, so the pair returned after a timeout still belongs together.
JudgedPicture wait_for_picture(Display &display, WindowId window,
                               const std::function<std::string(const Picture &)> &judge,
                               std::chrono::milliseconds bound)
{
    JudgedPicture judged;
    wait_until(
        [&] {
            judged.picture = display.capture_window(window);
            judged.differences = judged.picture.empty() ? "the window cannot be read" : judge(judged.picture);
            return judged.differences.empty();
        },
        bound);
    return judged;
}

std::string scene_differences(const Picture &picture, Scene scene, double scale)
{
    return scene == Scene::filled ? filled_scene_differences(picture, scale)
                                  : wireframe_scene_differences(picture, scale);
}

JudgedPicture wait_for_scene(Display &display, WindowId window, Scene scene, std::chrono::milliseconds bound)
{
    return wait_for_picture(
        display, window, [scene](const Picture &picture) { return scene_differences(picture, scene); }, bound);
}

} // namespace harness
