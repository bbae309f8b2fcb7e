// SPDX-License-Identifier: MIT
// The display back ends' makers, which the factory's table names; each one's class lives in its
// own file.
#pragma once

#include <memory>

#include "harness/display.h"

namespace harness {

// Xvfb, Xlib and XTest.
std::unique_ptr<Display> make_x11_display(const DisplayOptions &options);
// A private Wayland compositor, the one TRIANGLE_TEST_COMPOSITOR names (compositor.h). A harness
// built without the Wayland back end has one that throws, saying so.
std::unique_ptr<Display> make_wayland_display(const DisplayOptions &options);

} // namespace harness
