// SPDX-License-Identifier: MIT
// Temporary directories of the harness's own: runtime folders, probe logs, captured output.
#pragma once

#include <string>

namespace harness {

// A temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

} // namespace harness
