// SPDX-License-Identifier: MIT
// Windows only: a start-up failure shown in a message box where there is no standard error.
#pragma once

#include <string>

// Whether the process has a standard error to write to; a windowed program that Explorer starts
// has none.
bool has_standard_error();

// Shows the message in a message box with the error icon; returns once the user dismisses it.
void show_error_box(const std::string &message);
