// SPDX-License-Identifier: MIT
// Keys on sway's seat: the virtual keyboard tool (wlroots' zwp_virtual_keyboard_v1), one for the
// whole test (the seat has no keyboard until one exists), sending evdev codes.
#pragma once

#include "harness/input_tool.h"

namespace harness {

class VirtualKeyboard : public InputTool {
public:
    // Waits until the seat has the keyboard; ended, the tool removes it.
    explicit VirtualKeyboard(const EnvironmentChanges &compositor_environment);
};

} // namespace harness
