// SPDX-License-Identifier: MIT
// The command loop the Wayland input tools share: one command a line on standard input, each
// answered on standard output with "ok" once the compositor has handled what it sent, or with
// what was wrong with it.
#pragma once

#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <wayland-client.h>

namespace line_commands {

// A message on standard error, and the tool's exit status for it.
inline int fail(const char *tool, const char *message)
{
    std::fprintf(stderr, "%s: %s\n", tool, message);
    return 1;
}

// Says "ready", then hands each line's first word and the rest to the handler, which sends its
// requests and returns nothing, or returns the answer that tells what is wrong. Returns the
// tool's exit status: 0 at the end of input, 1 once the connection breaks.
inline int serve(const char *tool, wl_display *display,
                 const std::function<std::string(const std::string &verb, std::istringstream &arguments)> &handle)
{
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        const std::string wrong = handle(verb, words);
        if (!wrong.empty()) {
            std::cout << wrong << ": " << line << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0)
            return fail(tool, "the connection to the compositor broke");
        std::cout << "ok" << std::endl;
    }
    return 0;
}

} // namespace line_commands
