// SPDX-License-Identifier: MIT
// The one numbering of keys the harness sends: evdev's, which the standard US keymap of every back
// end follows (a Wayland seat takes evdev codes; an X server with the evdev rules, as Xvfb has,
// numbers its key codes evdev's plus 8).
#pragma once

#include <vector>

#include "harness/display.h"

namespace harness {

// X's key codes are evdev's plus this.
constexpr int x11_keycode_offset = 8;

// The evdev code of the key GLFW names by the token, for the keys the tests name; throws for
// any other.
int evdev_code(Key key);
// Every key code the standard US keymap can carry (evdev 1 to 247, X's 9 to 255).
std::vector<int> evdev_codes();

} // namespace harness
