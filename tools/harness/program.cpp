// SPDX-License-Identifier: MIT
// Starts the program under test.
#include "harness/program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// The value the environment changes give a variable, else the harness's own; empty when unset.
std::string variable_for_program(const EnvironmentChanges &changes, const std::string &name)
{
    if (const auto found = changes.find(name); found != changes.end())
        return found->second.value_or("");
    const char *own = std::getenv(name.c_str());
    return own ? own : "";
}

// Why nothing answers on the Wayland socket the program is pointed at; empty when something does.
std::string wayland_socket_unanswered(const EnvironmentChanges &changes, const std::string &name)
{
    const std::string path = name[0] == '/' ? name : variable_for_program(changes, "XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return "the path " + path + " is too long for a socket";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int error = errno;
    close(socket);
    return answered ? "" : path + ": " + std::strerror(error);
}

// What ldd and the library it names tell of the GLFW a program loads.
struct GlfwLookup {
    // False when ldd cannot read the program (a wrapper script).
    bool read = false;
    // Why that GLFW has no Wayland back end (it lacks the Wayland native access function that such a
    // build exports); empty when it has one, or when the program loads GLFW from no library (the
    // .exe, a GLFW linked in).
    std::string without_wayland;
};

const GlfwLookup &glfw_lookup(const std::string &program)
{
    static std::map<std::string, GlfwLookup> known;
    const auto [entry, added] = known.try_emplace(program);
    GlfwLookup &lookup = entry->second;
    if (!added)
        return lookup;
    Process ldd("ldd", {program}, {}, Streams::piped());
    const auto status = ldd.wait_for_exit();
    lookup.read = status && status->exited && status->code == 0;
    std::smatch library;
    const std::string listed = ldd.standard_output();
    if (lookup.read && std::regex_search(listed, library, std::regex(R"(\tlibglfw\.so\.3 => (\S+) )"))) {
        if (void *glfw = dlopen(library[1].str().c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            if (!dlsym(glfw, "glfwGetWaylandDisplay"))
                lookup.without_wayland =
                    "the GLFW it loads, " + library[1].str() + ", was built without the Wayland back end";
            dlclose(glfw);
        }
    }
    return lookup;
}

// A Wayland start that cannot succeed, said at once rather than as a window that never appears.
void check_wayland_start(const ProgramCommand &command, const EnvironmentChanges &changes)
{
    const std::string socket = variable_for_program(changes, "WAYLAND_DISPLAY");
    if (socket.empty())
        return;
    if (const std::string unanswered = wayland_socket_unanswered(changes, socket); !unanswered.empty())
        throw std::runtime_error("the program is to run on Wayland, but no compositor listens on " + unanswered);
    const GlfwLookup *glfw = &glfw_lookup(command.program);
    // A wrapper runs the build's own program.
    if (!glfw->read && !command.built.empty())
        glfw = &glfw_lookup(command.built);
    if (!glfw->without_wayland.empty())
        throw std::runtime_error("the program is to run on Wayland, but " + glfw->without_wayland);
}

// The environment of the start, once checked.
EnvironmentChanges checked_environment(const ProgramCommand &command, EnvironmentChanges changes)
{
    check_wayland_start(command, changes);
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
    command.built = built_file(built_program);
    if (command.program.empty())
        command.program = command.built;
    const std::string launcher = variable("TRIANGLE_RENDERING_LAUNCHER");
    if (!launcher.empty()) {
        command.launcher = {launcher};
        // By its file's name alone, so that a reason reads the same wherever the tree lies.
        const std::string launcher_name = std::filesystem::path(launcher).filename().string();
        command.probe_out_of_reach = "the program runs through " + launcher_name +
                                     ", and the GLFW it runs (under Wine, the one linked into the .exe) is out of "
                                     "the reach of the probe preloaded into Linux processes";
        // Wine gives a closed one the first file it opens itself, the working folder.
        command.descriptors_out_of_sight =
            "the program runs through " + launcher_name +
            ", whose process is not the program (under Wine, a Windows program: its standard handles are not the "
            "descriptors of the process that runs it, which are Wine's)";
    }
    return command;
}

std::optional<std::string> probe_cannot_watch(const ProgramCommand &command)
{
    if (command.probe_out_of_reach.empty())
        return std::nullopt;
    return command.probe_out_of_reach;
}

std::optional<std::string> descriptors_cannot_be_read(const ProgramCommand &command)
{
    if (command.descriptors_out_of_sight.empty())
        return std::nullopt;
    return command.descriptors_out_of_sight;
}

ProgramUnderTest::ProgramUnderTest(const Display &display, const ProgramCommand &command,
                                   const EnvironmentChanges &extra, const std::vector<std::string> &arguments,
                                   Streams streams)
    : process_(executed(command), executed_arguments(command, arguments),
               checked_environment(command, program_environment(display, shader_cache_.path(), extra)), streams)
{
}

} // namespace harness
