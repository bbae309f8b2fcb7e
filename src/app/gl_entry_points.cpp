// SPDX-License-Identifier: MIT
// The entry points the program calls, as the loader left them.
#include "app/gl_entry_points.h"

#include <glad/gl.h>

std::string missing_gl_entry_points()
{
    std::string missing;
    // Read at call time: the loader fills the pointers in when it loads.
    const auto check = [&missing](const char *name, const void *address) {
        if (address == nullptr) {
            missing += missing.empty() ? "" : ", ";
            missing += name;
        }
    };
#define CHECK_ENTRY_POINT(name) check(#name, reinterpret_cast<const void *>(name));
    FOR_EACH_USED_GL_ENTRY_POINT(CHECK_ENTRY_POINT)
#undef CHECK_ENTRY_POINT
    return missing;
}
