#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows program again from a copy of the tree whose project version is another, and
# checks the .exe's version information against that one: no part of it may be fixed at today's.
# GLFW is not built again: the copy gets the tree's.
# Usage: version_follows_the_project.sh ROOT CHECK_WINDOWS_EXE TITLE
set -euo pipefail
root=$(cd "$1" && pwd) check=$2 title=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/source
version=2.13.7

mkdir "$copy"
(cd "$root" && git ls-files -z --cached --others --exclude-standard --deduplicate | xargs -0 cp --parents -t "$copy")
sed -i "s/^project(triangle_rendering VERSION [0-9.]* /project(triangle_rendering VERSION $version /" "$copy/CMakeLists.txt"
grep -q "^project(triangle_rendering VERSION $version " "$copy/CMakeLists.txt" ||
    { echo "CMakeLists.txt has no project(triangle_rendering VERSION ...) line to change" >&2; exit 1; }
mkdir -p "$copy/build/windows"
cp -a "$root/build/windows/glfw-prefix" "$copy/build/windows/"
if ! (cd "$copy" && cmake --preset windows -DBUILD_TESTING=OFF &&
    cmake --build --preset windows --target triangle_rendering) >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
"$check" "$copy/build/windows/program/src/triangle_rendering.exe" "$version" "$title"
