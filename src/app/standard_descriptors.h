// SPDX-License-Identifier: MIT
// Keeps descriptors 0, 1 and 2 taken, even when the program is started without them.
#pragma once

// Opens /dev/null on each of standard input, output and error that is closed, so that nothing the
// program opens later (its X connection, for one) takes that number and receives the text meant
// for it. Open descriptors are left as they are.
void fill_closed_standard_descriptors();
