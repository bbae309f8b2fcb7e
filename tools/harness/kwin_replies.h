// SPDX-License-Identifier: MIT
// What the harness's KWin script (kwin_script.js) answers, read into plain values: kwin's windows
// and outputs, as its list gives them in JSON.
#pragma once

#include <string>
#include <vector>

namespace harness {

// In the layout's coordinates, which kwin keeps in fractions of a pixel at fractional scales.
struct KwinRectangle {
    double x = 0, y = 0, width = 0, height = 0;
};

// A normal window, as KWin's scripting has it.
struct KwinWindow {
    // Its internalId, a UUID.
    std::string id;
    std::string title;
    // Its resourceClass, which is the app_id a Wayland window gave itself.
    std::string app_id;
    // The content area (clientGeometry), and the frame that kwin draws around it (frameGeometry).
    KwinRectangle client;
    KwinRectangle frame;
    // The name of the output it is on.
    std::string output;
    // Neither minimised nor hidden.
    bool visible = false;
};

struct KwinOutput {
    std::string name;
    KwinRectangle geometry;
    double scale = 1;
};

struct KwinLayout {
    std::vector<KwinWindow> windows;
    std::vector<KwinOutput> outputs;
};

// The list's answer; throws std::runtime_error on an answer it cannot read.
KwinLayout kwin_layout(const std::string &json);

} // namespace harness
