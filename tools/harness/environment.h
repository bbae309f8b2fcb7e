// SPDX-License-Identifier: MIT
// Environments for launched programs: this process's own, with changes merged in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// Variables to set (a value) or remove (no value) in the launched program's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The changes for one of the harness's own tools (a display server, swaymsg, grim, the virtual
// keyboard): what the tests preload is for the program under test alone.
EnvironmentChanges tool_environment(EnvironmentChanges changes = {});
// Makes the changes to this process's own environment, for a library it runs itself (GLFW in an
// in-process test).
void change_own_environment(const EnvironmentChanges &changes);
// This process's environment with the changes applied, as "NAME=value" entries, as exec takes it.
std::vector<std::string> changed_environment(const EnvironmentChanges &changes);

} // namespace harness
