// SPDX-License-Identifier: MIT
// Environments merged from this process's own and the changes.
#include "harness/environment.h"

#include <cstdlib>

#include <unistd.h>

namespace harness {

// The changes come in by value, so the caller's own map stays as it was.
EnvironmentChanges tool_environment(EnvironmentChanges changes)
{
    // This replaces an LD_PRELOAD the caller may have put in the changes. An entry with no value
    // has changed_environment drop the variable, where a missing entry would let this process's
    // own pass through.
    changes["LD_PRELOAD"] = std::nullopt;
    return changes;
}

void change_own_environment(const EnvironmentChanges &changes)
{
    for (const auto &[name, value] : changes) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::vector<std::string> changed_environment(const EnvironmentChanges &changes)
{
    // Keyed by name, so a change replaces the inherited entry and the result has one entry a name.
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Split at the first equals sign: "A=b=c" is the variable A with the value "b=c".
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : changes) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> environment;
    environment.reserve(variables.size());
    for (const auto &[name, value] : variables)
        environment.emplace_back(name + "=").append(value);
    return environment;
}

} // namespace harness
