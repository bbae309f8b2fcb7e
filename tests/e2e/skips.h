// SPDX-License-Identifier: MIT
// Skipping an end-to-end test, with the reason, where the display or the launcher cannot give
// what it needs.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

// Skips the test when `missing`, a std::optional<std::string>, holds a reason; the message says
// what the test needs it for, then why it is missing.
#define SKIP_IF_LACKING(need, missing)                                                                                 \
    do {                                                                                                               \
        if (const std::optional<std::string> why_skipped = (missing)) {                                                \
            GTEST_SKIP() << (need) << "; " << *why_skipped;                                                            \
        }                                                                                                              \
    } while (false)
