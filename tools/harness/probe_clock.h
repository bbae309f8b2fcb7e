// SPDX-License-Identifier: MIT
// The clock of the probe's log, for the probe that writes its times and for anyone who measures
// against them.
#pragma once

#include <ctime>

namespace harness {

// CLOCK_MONOTONIC, in nanoseconds.
inline long long now_ns()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time.tv_sec * 1000000000LL + time.tv_nsec;
}

} // namespace harness
