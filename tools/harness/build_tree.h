// SPDX-License-Identifier: MIT
// Files the build made, found wherever its tree is now: the tests, the benchmark and the harness
// carry their paths relative to the build tree's top, so that a moved tree still works.
#pragma once

#include <string>

namespace harness {

// The path of a file of the build tree given relative to its top (the folder of CMakeCache.txt
// that holds the running executable); an absolute path as it is. Throws when the running
// executable is in no build tree.
std::string built_file(const std::string &path);

} // namespace harness
