// SPDX-License-Identifier: MIT
// Keys sent through a back end's own numbering, and the back end picked from
// TRIANGLE_TEST_DISPLAY.
#include "harness/display.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "harness/x11_display.h"
#ifdef TRIANGLE_WAYLAND_BACK_END
#include "harness/wayland_display.h"
#endif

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

std::unique_ptr<Display> make_display(const DisplayOptions &options)
{
    const char *variable = std::getenv("TRIANGLE_TEST_DISPLAY");
    const std::string back_end = variable && *variable ? variable : "x11";
    if (back_end == "x11")
        return std::make_unique<X11Display>(options);
    if (back_end == "wayland") {
#ifdef TRIANGLE_WAYLAND_BACK_END
        return std::make_unique<WaylandDisplay>(options);
#else
        throw std::runtime_error("TRIANGLE_TEST_DISPLAY=wayland: this harness was built without its Wayland back end "
                                 "(configure names what it did not find)");
#endif
    }
    throw std::runtime_error("TRIANGLE_TEST_DISPLAY=" + back_end + ": unknown display back end (x11 or wayland)");
}

} // namespace harness
