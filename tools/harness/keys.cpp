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

// GLFW numbers its printable keys by their US characters and evdev numbers keys roughly by their
// place on the keyboard, so no arithmetic leads from one to the other and each key needs its own
// entry. GLFW_KEY_A is 65 and KEY_A is 30, but GLFW_KEY_B is 66 and KEY_B is 48. An X back end
// adds x11_keycode_offset to the result: 30 becomes 38.
int evdev_code(Key key)
{
    // Built on the first call and kept for later ones. Some pairs differ in name: GLFW's print
    // screen is KEY_SYSRQ and its menu key is KEY_COMPOSE, while evdev's KEY_MENU is another key.
    // GLFW_KEY_WORLD_1 and GLFW_KEY_F25 have no entry, so they throw. Should a token be listed
    // twice, the map keeps the first entry and says nothing.
    static const std::map<Key, int> codes = {
        {GLFW_KEY_SPACE, KEY_SPACE},
        {GLFW_KEY_APOSTROPHE, KEY_APOSTROPHE},
        {GLFW_KEY_COMMA, KEY_COMMA},
        {GLFW_KEY_MINUS, KEY_MINUS},
        {GLFW_KEY_PERIOD, KEY_DOT},
        {GLFW_KEY_SLASH, KEY_SLASH},
        {GLFW_KEY_0, KEY_0},
        {GLFW_KEY_1, KEY_1},
        {GLFW_KEY_2, KEY_2},
        {GLFW_KEY_3, KEY_3},
        {GLFW_KEY_4, KEY_4},
        {GLFW_KEY_5, KEY_5},
        {GLFW_KEY_6, KEY_6},
        {GLFW_KEY_7, KEY_7},
        {GLFW_KEY_8, KEY_8},
        {GLFW_KEY_9, KEY_9},
        {GLFW_KEY_SEMICOLON, KEY_SEMICOLON},
        {GLFW_KEY_EQUAL, KEY_EQUAL},
        {GLFW_KEY_A, KEY_A},
        {GLFW_KEY_B, KEY_B},
        {GLFW_KEY_C, KEY_C},
        {GLFW_KEY_D, KEY_D},
        {GLFW_KEY_E, KEY_E},
        {GLFW_KEY_F, KEY_F},
        {GLFW_KEY_G, KEY_G},
        {GLFW_KEY_H, KEY_H},
        {GLFW_KEY_I, KEY_I},
        {GLFW_KEY_J, KEY_J},
        {GLFW_KEY_K, KEY_K},
        {GLFW_KEY_L, KEY_L},
        {GLFW_KEY_M, KEY_M},
        {GLFW_KEY_N, KEY_N},
        {GLFW_KEY_O, KEY_O},
        {GLFW_KEY_P, KEY_P},
        {GLFW_KEY_Q, KEY_Q},
        {GLFW_KEY_R, KEY_R},
        {GLFW_KEY_S, KEY_S},
        {GLFW_KEY_T, KEY_T},
        {GLFW_KEY_U, KEY_U},
        {GLFW_KEY_V, KEY_V},
        {GLFW_KEY_W, KEY_W},
        {GLFW_KEY_X, KEY_X},
        {GLFW_KEY_Y, KEY_Y},
        {GLFW_KEY_Z, KEY_Z},
        {GLFW_KEY_LEFT_BRACKET, KEY_LEFTBRACE},
        {GLFW_KEY_BACKSLASH, KEY_BACKSLASH},
        {GLFW_KEY_RIGHT_BRACKET, KEY_RIGHTBRACE},
        {GLFW_KEY_GRAVE_ACCENT, KEY_GRAVE},
        {GLFW_KEY_WORLD_2, KEY_102ND},
        {GLFW_KEY_ESCAPE, KEY_ESC},
        {GLFW_KEY_ENTER, KEY_ENTER},
        {GLFW_KEY_TAB, KEY_TAB},
        {GLFW_KEY_BACKSPACE, KEY_BACKSPACE},
        {GLFW_KEY_INSERT, KEY_INSERT},
        {GLFW_KEY_DELETE, KEY_DELETE},
        {GLFW_KEY_RIGHT, KEY_RIGHT},
        {GLFW_KEY_LEFT, KEY_LEFT},
        {GLFW_KEY_DOWN, KEY_DOWN},
        {GLFW_KEY_UP, KEY_UP},
        {GLFW_KEY_PAGE_UP, KEY_PAGEUP},
        {GLFW_KEY_PAGE_DOWN, KEY_PAGEDOWN},
        {GLFW_KEY_HOME, KEY_HOME},
        {GLFW_KEY_END, KEY_END},
        {GLFW_KEY_CAPS_LOCK, KEY_CAPSLOCK},
        {GLFW_KEY_SCROLL_LOCK, KEY_SCROLLLOCK},
        {GLFW_KEY_NUM_LOCK, KEY_NUMLOCK},
        {GLFW_KEY_PRINT_SCREEN, KEY_SYSRQ},
        {GLFW_KEY_PAUSE, KEY_PAUSE},
        {GLFW_KEY_F1, KEY_F1},
        {GLFW_KEY_F2, KEY_F2},
        {GLFW_KEY_F3, KEY_F3},
        {GLFW_KEY_F4, KEY_F4},
        {GLFW_KEY_F5, KEY_F5},
        {GLFW_KEY_F6, KEY_F6},
        {GLFW_KEY_F7, KEY_F7},
        {GLFW_KEY_F8, KEY_F8},
        {GLFW_KEY_F9, KEY_F9},
        {GLFW_KEY_F10, KEY_F10},
        {GLFW_KEY_F11, KEY_F11},
        {GLFW_KEY_F12, KEY_F12},
        {GLFW_KEY_F13, KEY_F13},
        {GLFW_KEY_F14, KEY_F14},
        {GLFW_KEY_F15, KEY_F15},
        {GLFW_KEY_F16, KEY_F16},
        {GLFW_KEY_F17, KEY_F17},
        {GLFW_KEY_F18, KEY_F18},
        {GLFW_KEY_F19, KEY_F19},
        {GLFW_KEY_F20, KEY_F20},
        {GLFW_KEY_F21, KEY_F21},
        {GLFW_KEY_F22, KEY_F22},
        {GLFW_KEY_F23, KEY_F23},
        {GLFW_KEY_F24, KEY_F24},
        {GLFW_KEY_KP_0, KEY_KP0},
        {GLFW_KEY_KP_1, KEY_KP1},
        {GLFW_KEY_KP_2, KEY_KP2},
        {GLFW_KEY_KP_3, KEY_KP3},
        {GLFW_KEY_KP_4, KEY_KP4},
        {GLFW_KEY_KP_5, KEY_KP5},
        {GLFW_KEY_KP_6, KEY_KP6},
        {GLFW_KEY_KP_7, KEY_KP7},
        {GLFW_KEY_KP_8, KEY_KP8},
        {GLFW_KEY_KP_9, KEY_KP9},
        {GLFW_KEY_KP_DECIMAL, KEY_KPDOT},
        {GLFW_KEY_KP_DIVIDE, KEY_KPSLASH},
        {GLFW_KEY_KP_MULTIPLY, KEY_KPASTERISK},
        {GLFW_KEY_KP_SUBTRACT, KEY_KPMINUS},
        {GLFW_KEY_KP_ADD, KEY_KPPLUS},
        {GLFW_KEY_KP_ENTER, KEY_KPENTER},
        {GLFW_KEY_KP_EQUAL, KEY_KPEQUAL},
        {GLFW_KEY_LEFT_SHIFT, KEY_LEFTSHIFT},
        {GLFW_KEY_LEFT_CONTROL, KEY_LEFTCTRL},
        {GLFW_KEY_LEFT_ALT, KEY_LEFTALT},
        {GLFW_KEY_LEFT_SUPER, KEY_LEFTMETA},
        {GLFW_KEY_RIGHT_SHIFT, KEY_RIGHTSHIFT},
        {GLFW_KEY_RIGHT_CONTROL, KEY_RIGHTCTRL},
        {GLFW_KEY_RIGHT_ALT, KEY_RIGHTALT},
        {GLFW_KEY_RIGHT_SUPER, KEY_RIGHTMETA},
        {GLFW_KEY_MENU, KEY_COMPOSE},
    };
    const auto found = codes.find(key);
    // A token without an entry, GLFW_KEY_UNKNOWN (-1) among them, stops the test here with its
    // number in the message, so that no wrong key is sent in its place.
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
