// SPDX-License-Identifier: MIT
// Keys sent through a back end's own numbering, and the back end picked from
// TRIANGLE_TEST_DISPLAY.
#include "harness/display.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "harness/back_ends.h"

namespace harness {

void Display::press_key(Key key) { send_raw_key(raw_key(key), true); }

void Display::release_key(Key key) { send_raw_key(raw_key(key), false); }

void Display::press_keys_together(const std::vector<Key> &keys)
{
    std::vector<int> raw;
    raw.reserve(keys.size());
    for (const Key key : keys)
        raw.push_back(raw_key(key));
    press_raw_keys_together(raw);
}

namespace {

struct BackEnd {
    const char *name; // as TRIANGLE_TEST_DISPLAY names it
    std::unique_ptr<Display> (*make)(const DisplayOptions &options);
};

// The first is the default.
constexpr BackEnd back_ends[] = {
    {"x11", make_x11_display},
    {"wayland", make_wayland_display},
};

} // namespace

std::unique_ptr<Display> make_display(const DisplayOptions &options)
{
    const char *variable = std::getenv("TRIANGLE_TEST_DISPLAY");
    const std::string wanted = variable && *variable ? variable : back_ends[0].name;
    std::string known;
    for (const BackEnd &back_end : back_ends) {
        if (wanted == back_end.name)
            return back_end.make(options);
        known += std::string(known.empty() ? "" : " or ") + back_end.name;
    }
    throw std::runtime_error("TRIANGLE_TEST_DISPLAY=" + wanted + ": unknown display back end (" + known + ")");
}

} // namespace harness
