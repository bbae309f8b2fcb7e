// SPDX-License-Identifier: MIT
// The build tree's top, found from the running executable.
#include "harness/build_tree.h"

#include <filesystem>
#include <stdexcept>

namespace harness {

namespace {

// Climbs from the running executable's folder to the nearest one holding CMakeCache.txt, and
// resolves relative paths against it.
std::filesystem::path build_tree_top()
{
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    for (std::filesystem::path folder = executable.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / "CMakeCache.txt"))
            return folder;
        // The root's parent is the root itself, so without this the loop would never end.
        if (folder == folder.root_path())
            break;
    }
    throw std::runtime_error(executable.string() + " is in no build tree: no folder above it holds CMakeCache.txt");
}

} // namespace

std::string built_file(const std::string &path)
{
    if (std::filesystem::path(path).is_absolute())
        return path;
    // Searched for once, at the first relative path; if that throws, the next call searches again.
    static const std::filesystem::path top = build_tree_top();
    return (top / path).string();
}

} // namespace harness
