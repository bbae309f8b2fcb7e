#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the version of the GLFW linked into the Windows EXE, from the version string GLFW keeps in
# it ("3.4.0 Win32 WGL ..."). Given EXPECTED (the version the build found), it must be that one.
# Usage: glfw_version_linked_in.sh EXE [EXPECTED]
set -euo pipefail
[[ $# -ge 1 && $# -le 2 ]] || { echo "usage: glfw_version_linked_in.sh EXE [EXPECTED]" >&2; exit 2; }
exe=$1
version=$(grep -a -o -m 1 -E '[0-9]+\.[0-9]+\.[0-9]+ Win32 WGL' "$exe" | cut -d' ' -f1) ||
    { echo "$exe holds no GLFW version string." >&2; exit 1; }
echo "$version"
if [ $# -eq 2 ] && [ "$version" != "$2" ]; then
    echo "$exe holds GLFW $version, but it was built on GLFW $2." >&2
    exit 1
fi
