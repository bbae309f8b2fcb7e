// SPDX-License-Identifier: MIT
// Fills the standard descriptors that the program was started without.
#include "app/standard_descriptors.h"

#ifndef _WIN32
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#endif

void fill_closed_standard_descriptors()
{
// On Windows the window system is reached through handles, never through C descriptors.
#ifndef _WIN32
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, which is this one unless an earlier /dev/null did not open.
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != descriptor) {
            dup2(null_fd, descriptor);
            close(null_fd);
        }
    }
#endif
}
