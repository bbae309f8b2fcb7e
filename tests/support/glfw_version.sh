#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the version of the GLFW that PROGRAM loads, as the Debian package that holds its
# libglfw.so.3 names it: the full version (3.3.8), not the header's 3.3. With --check, that version
# must also be the one the library gives of itself (glfwGetVersionString; a package's 3.4 is
# GLFW's 3.4.0).
# Usage: glfw_version.sh [--check] PROGRAM
set -euo pipefail
# shellcheck source=scripts/dependencies.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/dependencies.sh"
check=0
[ "${1:-}" != --check ] || { check=1; shift; }
[ $# -eq 1 ] || { echo "usage: glfw_version.sh [--check] PROGRAM" >&2; exit 2; }
program=$1

library=$(ldd "$program" | sed -n 's/^\tlibglfw\.so\.3 => \([^ ]*\) .*/\1/p')
[ -n "$library" ] || { echo "$program loads no libglfw.so.3." >&2; exit 1; }
package=$(package_of_file "$library")
[ -n "$package" ] || { echo "No package holds $library." >&2; exit 1; }
version=$(upstream_version "$package")
echo "$version"
[ "$check" = 1 ] || exit 0

own=$(/usr/bin/python3 -c '
import ctypes, sys
glfw = ctypes.CDLL(sys.argv[1])
glfw.glfwGetVersionString.restype = ctypes.c_char_p
print(glfw.glfwGetVersionString().decode())' "$library")
own_version=${own%% *}
padded=$version
[[ $padded == *.*.* ]] || padded=$padded.0
if [ "$padded" != "$own_version" ]; then
    echo "$package says GLFW $version, but $library says of itself: $own." >&2
    exit 1
fi
echo "$program loads $library, of $package $version, which says of itself: $own."
