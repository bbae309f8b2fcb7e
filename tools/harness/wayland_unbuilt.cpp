// SPDX-License-Identifier: MIT
// Stands in for the Wayland back end where configure did not find its tools.
#include <stdexcept>

#include "harness/back_ends.h"

namespace harness {

std::unique_ptr<Display> make_wayland_display(const DisplayOptions &)
{
    throw std::runtime_error("TRIANGLE_TEST_DISPLAY=wayland: this harness was built without its Wayland back end "
                             "(configure names what it did not find)");
}

} // namespace harness
