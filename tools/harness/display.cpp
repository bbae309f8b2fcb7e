// SPDX-License-Identifier: MIT
// Picks the display back end from TRIANGLE_TEST_DISPLAY.
#include "harness/display.h"

#include <cstdlib>
#include <stdexcept>

#include "harness/x11_display.h"

namespace harness {

std::unique_ptr<Display> make_display(const DisplayOptions &options)
{
    const char *variable = std::getenv("TRIANGLE_TEST_DISPLAY");
    const std::string back_end = variable && *variable ? variable : "x11";
    if (back_end == "x11")
        return std::make_unique<X11Display>(options);
    if (back_end == "wayland")
        throw std::runtime_error("TRIANGLE_TEST_DISPLAY=wayland: this harness has no Wayland back end yet");
    throw std::runtime_error("TRIANGLE_TEST_DISPLAY=" + back_end + ": unknown display back end (x11 or wayland)");
}

} // namespace harness
