// SPDX-License-Identifier: MIT
// Skipping an end-to-end test, with the reason, where the display or the launcher cannot give
// what it needs.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

// Skips the test when the reason, a std::optional<std::string>, holds one.
#define SKIP_IF_LACKING(reason)                                                                                        \
    do {                                                                                                               \
        if (const std::optional<std::string> why_skipped = (reason)) {                                                 \
            GTEST_SKIP() << *why_skipped;                                                                              \
        }                                                                                                              \
    } while (false)
