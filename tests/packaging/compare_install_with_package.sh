#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and compares its files with those of the Debian package,
# whose manual page and changelog debhelper compresses.
# Usage: compare_install_with_package.sh CMAKE BUILD PACKAGE DIR
set -euo pipefail
cmake=$1 build=$2 package=$3 dir=$4
rm -rf "$dir"
mkdir -p "$dir/unpacked"
"$cmake" --install "$build" --prefix "$dir/prefix" >/dev/null
dpkg-deb -x "$package" "$dir/unpacked"

# Both as paths under the prefix; the package installs under /usr.
(cd "$dir/prefix" && find . ! -type d | sort) >"$dir/installed.txt"
(cd "$dir/unpacked/usr" && find . ! -type d | sed 's/\.gz$//' | sort) >"$dir/packaged.txt"
(cd "$dir/unpacked" && find . ! -type d ! -path './usr/*') >"$dir/outside_usr.txt"
if ! diff -u "$dir/packaged.txt" "$dir/installed.txt" || [ -s "$dir/outside_usr.txt" ]; then
    echo "cmake --install and the package hold different files (- packaged, + installed)."
    cat "$dir/outside_usr.txt"
    exit 1
fi
echo "cmake --install and the package hold the same $(wc -l <"$dir/installed.txt") files."

