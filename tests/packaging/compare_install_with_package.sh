#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and compares its files with those of the Debian package,
# then checks that the desktop entry names an installed program and icon.
# Usage: sh compare_install_with_package.sh CMAKE BUILD PACKAGE DIR
set -eu
cmake=$1 build=$2 package=$3 dir=$4
rm -rf "$dir"
mkdir -p "$dir/unpacked"
"$cmake" --install "$build" --prefix "$dir/prefix" >/dev/null
dpkg-deb -x "$package" "$dir/unpacked"

# Both as paths under the prefix; the package installs under /usr.
(cd "$dir/prefix" && find . ! -type d | sort) >"$dir/installed.txt"
(cd "$dir/unpacked/usr" && find . ! -type d | sort) >"$dir/packaged.txt"
(cd "$dir/unpacked" && find . ! -type d ! -path './usr/*') >"$dir/outside_usr.txt"
if ! diff -u "$dir/packaged.txt" "$dir/installed.txt" || [ -s "$dir/outside_usr.txt" ]; then
    echo "cmake --install and the package hold different files (- packaged, + installed)."
    cat "$dir/outside_usr.txt"
    exit 1
fi
echo "cmake --install and the package hold the same $(wc -l <"$dir/installed.txt") files."

entry=$dir/prefix/share/applications/triangle_rendering.desktop
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
if [ ! -x "$dir/prefix/bin/$program" ] || [ ! -f "$dir/prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]; then
    echo "The desktop entry runs '$program' with the icon '$icon': not both installed."
    exit 1
fi
echo "The desktop entry runs bin/$program, with the icon $icon.svg."
