// SPDX-License-Identifier: MIT
// Waits, polled.
#include "harness/waits.h"

#include <thread>

namespace harness {

bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // Comes after the condition has failed, so the condition runs at least once, even with a
        // bound of zero.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

} // namespace harness
