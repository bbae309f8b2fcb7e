// SPDX-License-Identifier: MIT
// The wlroots virtual keyboard tool, found in the build tree.
#include "harness/sway_keyboard.h"

#include "harness/build_tree.h"

namespace harness {

VirtualKeyboard::VirtualKeyboard(const EnvironmentChanges &compositor_environment)
    : InputTool(built_file(VIRTUAL_KEYBOARD_PATH), "the virtual keyboard", compositor_environment)
{
}

} // namespace harness
