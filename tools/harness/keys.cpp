// SPDX-License-Identifier: MIT
// GLFW's keys as evdev codes.
#include "harness/keys.h"

#include <map>
#include <stdexcept>
#include <string>

#include <linux/input-event-codes.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace harness {

int evdev_code(Key key)
{
    // The keys the tests name; a new one is a row here. The storm of keys sends every code a
    // server knows (Display::raw_keys) without this table.
    static const std::map<Key, int> codes = {
        {GLFW_KEY_ESCAPE, KEY_ESC},
        {GLFW_KEY_P, KEY_P},
        {GLFW_KEY_LEFT_SHIFT, KEY_LEFTSHIFT},
        {GLFW_KEY_A, KEY_A},
        {GLFW_KEY_O, KEY_O},
        {GLFW_KEY_SPACE, KEY_SPACE},
        {GLFW_KEY_ENTER, KEY_ENTER},
        {GLFW_KEY_F1, KEY_F1},
        {GLFW_KEY_F5, KEY_F5},
        {GLFW_KEY_F12, KEY_F12},
        {GLFW_KEY_KP_0, KEY_KP0},
        {GLFW_KEY_KP_5, KEY_KP5},
        {GLFW_KEY_KP_ENTER, KEY_KPENTER},
    };
    const auto found = codes.find(key);
    if (found == codes.end())
        throw std::invalid_argument("no evdev code for GLFW key " + std::to_string(key));
    return found->second;
}

// Made from the range of numbers, not from the table in evdev_code, so it also holds codes GLFW
// has no token for, such as KEY_MUTE (113). The codes come in ascending order, without duplicates.
std::vector<int> evdev_codes()
{
    std::vector<int> codes;
    // KEY_ESC is 1; 0 is KEY_RESERVED, which is no key. The upper end comes from X, whose key
    // codes fit in one byte: 247 + 8 is 255, and 248 would already need 256. Both ends are
    // included, which makes 247 codes.
    for (int code = KEY_ESC; code <= 247; ++code)
        codes.push_back(code);
    return codes;
}

} // namespace harness
