// SPDX-License-Identifier: MIT
// Starts the program under test.
#include "harness/program.h"

#include <cstdlib>

#include "harness/build_tree.h"

namespace harness {

namespace {

// What is executed: the launcher, when there is one, else the program.
std::string executed(const ProgramCommand &command)
{
    return command.launcher.empty() ? command.program : command.launcher.front();
}

// The arguments of what is executed: the launcher's own, the program, the program's.
std::vector<std::string> executed_arguments(const ProgramCommand &command, const std::vector<std::string> &arguments)
{
    std::vector<std::string> line;
    if (!command.launcher.empty()) {
        line.assign(command.launcher.begin() + 1, command.launcher.end());
        line.push_back(command.program);
    }
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

EnvironmentChanges program_environment(const Display &display, const std::string &own_dir,
                                       const EnvironmentChanges &extra)
{
    EnvironmentChanges changes = display.program_environment();
    changes["MESA_SHADER_CACHE_DIR"] = own_dir;
    for (const auto &[name, value] : extra)
        changes[name] = value;
    return changes;
}

} // namespace

ProgramCommand program_command(const std::string &built_program)
{
    const auto variable = [](const char *name) {
        const char *value = std::getenv(name);
        return std::string(value ? value : "");
    };
    ProgramCommand command{variable("TRIANGLE_RENDERING_PROGRAM")};
    if (command.program.empty())
        command.program = built_file(built_program);
    const std::string launcher = variable("TRIANGLE_RENDERING_LAUNCHER");
    if (!launcher.empty()) {
        command.launcher = {launcher};
        command.probe_out_of_reach = "the program runs through " + launcher +
                                     ", and the GLFW it runs (under Wine, the one linked into the .exe) is out of "
                                     "the reach of the probe preloaded into Linux processes";
    }
    return command;
}

std::optional<std::string> probe_cannot_watch(const ProgramCommand &command)
{
    if (command.probe_out_of_reach.empty())
        return std::nullopt;
    return command.probe_out_of_reach;
}

ProgramUnderTest::ProgramUnderTest(const Display &display, const ProgramCommand &command,
                                   const EnvironmentChanges &extra, const std::vector<std::string> &arguments,
                                   Streams streams)
    : process_(executed(command), executed_arguments(command, arguments),
               program_environment(display, shader_cache_.path(), extra), streams)
{
}

} // namespace harness
