// SPDX-License-Identifier: MIT
// A compositor's reply saved in tests/harness/, read whole; empty when it cannot be read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string saved_reply(const std::string &file)
{
    std::ifstream in(std::string(SAVED_REPLIES) + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
