// SPDX-License-Identifier: MIT
// Waiting for a condition with a bound, the harness's one way to wait: nothing is timed.
#pragma once

#include <chrono>
#include <functional>

namespace harness {

using namespace std::chrono_literals;

// Waits for a condition, checking it every few milliseconds; false when the bound runs out.
bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds bound = 20s);

} // namespace harness
