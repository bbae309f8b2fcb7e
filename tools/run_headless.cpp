// SPDX-License-Identifier: MIT
// Runs the program on a private display server, saves a screenshot of its window once the scene is drawn,
// closes the window as its frame would, and reports where the picture is and how it exited.
#include <cstdio>
#include <exception>
#include <string>

#include "harness/display.h"
#include "harness/program.h"
#include "harness/window.h"

int main(int argc, char **argv)
{
    const std::string program = argc > 1 ? argv[1] : harness::built_file(TRIANGLE_RENDERING_PATH);
    const std::string png_path = argc > 2 ? argv[2] : "triangle_rendering.png";
    try {
        const auto display = harness::make_display();
        harness::ProgramUnderTest run(*display, {program});
        harness::Process &process = run.process();

        const harness::WindowId window = display->wait_for_window(window_title);
        if (!window) {
            std::fprintf(stderr, "no window appeared (%s)\n%s",
                         harness::describe(process.wait_for_exit(std::chrono::milliseconds(0))).c_str(),
                         process.standard_error().c_str());
            return 1;
        }

        const harness::JudgedPicture scene = harness::wait_for_scene(*display, window, harness::Scene::filled);
        if (!scene.picture.empty())
            harness::save_png(scene.picture, png_path);

        display->request_close(window);
        const auto status = process.wait_for_exit();
        std::fputs(process.standard_output().c_str(), stdout);
        std::fputs(process.standard_error().c_str(), stderr);
        const bool drawn = scene.differences.empty();
        std::printf("screenshot: %s%s\n", png_path.c_str(), drawn ? "" : " (the scene was not as expected)");
        std::printf("triangle_rendering: %s\n", harness::describe(status).c_str());
        return drawn && status && status->exited && status->code == 0 ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "run_headless: %s\n", error.what());
        return 1;
    }
}
