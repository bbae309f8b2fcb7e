// SPDX-License-Identifier: MIT
// Temporary directories under the system's temporary folder.
#include "harness/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace harness {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "triangle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace harness
