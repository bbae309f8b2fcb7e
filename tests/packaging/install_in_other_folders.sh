#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures the program alone with GNUInstallDirs' folders moved, as a packager moves them (the
# program to games, the data elsewhere), installs it stripped, and checks that every file lands
# under those folders: the program in BINDIR, stripped there; the desktop entry, the icon and the
# metainfo in DATADIR; the manual page and the documents in DATAROOTDIR.
# Usage: install_in_other_folders.sh CMAKE SOURCE_DIR DIR [CMAKE_OPTION...]   (the compilers, GLFW)
set -euo pipefail
cmake=$1 source_dir=$2 dir=$3
shift 3
bindir=games datarootdir=local/share datadir=local/share/data
rm -rf "$dir"
mkdir -p "$dir"
if ! { "$cmake" -S "$source_dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTRIANGLE_TOOLS=OFF \
    -DCMAKE_INSTALL_BINDIR=$bindir -DCMAKE_INSTALL_DATAROOTDIR=$datarootdir -DCMAKE_INSTALL_DATADIR=$datadir "$@" &&
    "$cmake" --build "$dir/build" --parallel 2 &&
    "$cmake" --install "$dir/build" --prefix "$dir/prefix" --strip; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    exit 1
fi

support=$(dirname "$0")/../support
# shellcheck source=tests/support/test_script.sh
. "$support/test_script.sh"
outside=$(cd "$dir/prefix" && find . ! -type d ! -path "./$bindir/*" ! -path "./$datarootdir/*")
[ -z "$outside" ] || fail "Installed outside $bindir and $datarootdir: $outside"
for wanted in "$datadir/applications/*.desktop" "$datadir/icons/*/*/apps/*.svg" "$datadir/metainfo/*.xml" \
    "$datarootdir/man/man1/*.1" "$datarootdir/doc/*/copyright"; do
    found=$(cd "$dir/prefix" && find . -path "./$wanted")
    [ -n "$found" ] || fail "Nothing installed as $wanted."
done
program=$dir/prefix/$bindir/triangle_rendering
if [ ! -x "$program" ]; then
    fail "The program is not installed in $bindir."
elif readelf -S "$program" | grep -q '\.symtab'; then
    fail "The program installed in $bindir is not the stripped one: it keeps its symbols."
fi
[ "$failures" -eq 0 ] || exit 1
echo "With BINDIR $bindir, DATAROOTDIR $datarootdir and DATADIR $datadir, everything lands under them, the program stripped."
