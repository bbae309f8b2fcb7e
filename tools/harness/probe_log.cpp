// SPDX-License-Identifier: MIT
// Parses the GLFW probe's log.
#include "harness/probe_log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness/build_tree.h"

namespace harness {

EnvironmentChanges probe_environment(const std::string &probe_library, const std::string &log_path)
{
    // With LD_PRELOAD=a.so the program gets "a.so:" and then the probe's path; with it unset, the
    // probe's path alone.
    return {
        // After whatever is preloaded already, which may be a sanitizer runtime that must come first.
        {"LD_PRELOAD",
         (std::getenv("LD_PRELOAD") ? std::getenv("LD_PRELOAD") + std::string(":") : "") + built_file(probe_library)},
        {"GLFW_PROBE_LOG", log_path},
    };
}

// Reads the log from its start at each call, so a later call returns the earlier events again. A
// file that cannot be opened gives no events.
std::vector<ProbeEvent> read_probe_log(const std::string &log_path)
{
    std::vector<ProbeEvent> events;
    std::ifstream in(log_path);
    std::string line;
    while (std::getline(in, line)) {
        // getline meets the end of the file only when the last line has no newline: "swap 12" may
        // yet become "swap 1234", so it is left for a later read.
        if (in.eof())
            break; // the program may be half-way through writing this line
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        // Fields a kind does not log stay zero, such as the time of polls and calls.
        ProbeEvent event{};
        if (kind == "swap") {
            event.kind = ProbeEvent::Kind::swap;
            fields >> event.time_ns;
        } else if (kind == "key") {
            event.kind = ProbeEvent::Kind::key;
            // The order must match the log's: "key 65 1 900" is key 65, pressed, at 900 ns.
            fields >> event.key >> event.action >> event.time_ns;
        } else if (kind == "framebuffer") {
            event.kind = ProbeEvent::Kind::framebuffer;
            fields >> event.width >> event.height >> event.time_ns;
        } else if (kind == "attach") {
            event.kind = ProbeEvent::Kind::attach;
            fields >> event.width >> event.height >> event.time_ns;
        } else if (kind == "poll-begin") {
            event.kind = ProbeEvent::Kind::poll_begin;
        } else if (kind == "call") {
            event.kind = ProbeEvent::Kind::call;
            // Skips the blank after the kind, so that the call's text, spaces included, starts at
            // its first character.
            fields >> std::ws;
            std::getline(fields, event.call);
        } else {
            // Blank lines and unknown kinds are passed over, not treated as errors.
            continue;
        }
        events.push_back(event);
    }
    return events;
}

std::vector<ProbeEvent> attached_buffers(const std::vector<ProbeEvent> &events)
{
    std::vector<ProbeEvent> attached;
    for (const ProbeEvent &event : events)
        if (event.kind == ProbeEvent::Kind::attach)
            attached.push_back(event);
    return attached;
}

std::vector<std::string> glfw_calls(const std::vector<ProbeEvent> &events)
{
    std::vector<std::string> calls;
    for (const ProbeEvent &event : events)
        if (event.kind == ProbeEvent::Kind::call)
            calls.push_back(event.call);
    return calls;
}

} // namespace harness
