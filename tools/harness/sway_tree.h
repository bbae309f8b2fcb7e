// SPDX-License-Identifier: MIT
// sway's layout tree, as `swaymsg -t get_tree -r` prints it, read into the windows it holds.
#pragma once

#include <string>
#include <vector>

#include "harness/compositor.h"

namespace harness {

// The views of the tree (its nodes with a shell, floating ones included), in the tree's order,
// each with its content area in the layout. Throws when the text is no JSON.
std::vector<CompositorWindow> sway_tree_windows(const std::string &tree);

} // namespace harness
