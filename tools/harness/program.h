// SPDX-License-Identifier: MIT
// The program under test: which one, through which launcher (apitrace, valgrind, Wine), started
// on a display with an environment of the display's making.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/window_appearance.h"
#include "harness/build_tree.h"
#include "harness/display.h"
#include "harness/process.h"

namespace harness {

// A program and the launcher, if any, that starts it: the launcher's command line comes first,
// then the program's path and arguments.
struct ProgramCommand {
    std::string program;
    // The initialisers keep -Wmissing-field-initializers quiet where only the program is given.
    std::vector<std::string> launcher = {}; // NOLINT(readability-redundant-member-init)
    // Why the GLFW probe, preloaded into Linux processes, cannot watch the GLFW this program runs
    // (for the Windows build under Wine, GLFW is linked into the .exe); empty when it can.
    std::string probe_out_of_reach = {}; // NOLINT(readability-redundant-member-init)
    // Why the descriptors of the process started are not the program's own (under Wine, a Windows
    // program's standard handles are not the descriptors of the process that runs it); empty when
    // they are.
    std::string descriptors_out_of_sight = {}; // NOLINT(readability-redundant-member-init)
    // The build's own program, which a wrapper given as the program (the display witness) runs.
    std::string built = {}; // NOLINT(readability-redundant-member-init)
};

// The program the end-to-end tests run: the built one (a path in the build tree, see built_file),
// unless TRIANGLE_RENDERING_PROGRAM names
// another (such as the Windows build); started through TRIANGLE_RENDERING_LAUNCHER when that is
// set (such as Wine's loader).
ProgramCommand program_command(const std::string &built_program);

// Why the probe cannot watch the program; nothing when it can.
std::optional<std::string> probe_cannot_watch(const ProgramCommand &command);

// Why the program's standard descriptors cannot be read from outside (Process::descriptor_target);
// nothing when they can.
std::optional<std::string> descriptors_cannot_be_read(const ProgramCommand &command);

// Starts the program on the display: the display's environment, Mesa's shader cache in a
// directory of its own, then the extra changes.
class ProgramUnderTest {
public:
    ProgramUnderTest(const Display &display, const ProgramCommand &command, const EnvironmentChanges &extra = {},
                     const std::vector<std::string> &arguments = {}, Streams streams = {});
    Process &process() { return process_; }

private:
    TempDir shader_cache_;
    Process process_;
};

} // namespace harness
