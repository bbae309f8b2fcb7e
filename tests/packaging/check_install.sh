#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix under umask 077, as a maintainer with a closed umask
# would, and checks that every folder of it is 0755 and every file 0644 or 0755. Then reads the
# installed desktop entry as a menu would: an application, started without a terminal, that runs
# the installed program with the installed icon, listed under Graphics.
# Usage: check_install.sh CMAKE BUILD DIR BINDIR DATAROOTDIR
set -euo pipefail
cmake=$1 build=$2 dir=$3 bindir=$4 datarootdir=$5
rm -rf "$dir"
mkdir -p "$dir"
prefix=$dir/prefix
(umask 077 && "$cmake" --install "$build" --prefix "$prefix" >/dev/null)

closed=$(find "$prefix" \( \( -type d ! -perm 755 \) -o \( ! -type d ! -perm 644 ! -perm 755 \) \) -printf '%m %p\n')
if [ -n "$closed" ]; then
    printf 'Installed under umask 077, these have other modes than 0755 (folders) or 0644/0755:\n%s\n' "$closed"
    exit 1
fi
echo "Installed under umask 077: every folder 0755, every file 0644 or 0755."

entry=$prefix/$datarootdir/applications/triangle_rendering.desktop
# The value of KEY in the entry's [Desktop Entry] group.
value() {
    awk -v key="$1" '/^\[/ { in_entry = ($0 == "[Desktop Entry]") }
                     in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$entry"
}
failures=0
fail() {
    echo "The desktop entry's $1"
    failures=$((failures + 1))
}
[ "$(value Type)" = Application ] || fail "Type is '$(value Type)', not Application."
[ "$(value Terminal)" = false ] || fail "Terminal is '$(value Terminal)', not false: menus would start a terminal."
program=$(value Exec | cut -d ' ' -f 1)
if [ -z "$program" ] || [ ! -x "$prefix/$bindir/$program" ]; then
    fail "Exec runs '$program', which is not in $bindir."
fi
icon=$(value Icon)
if [ -z "$icon" ] || [ ! -f "$prefix/$datarootdir/icons/hicolor/scalable/apps/$icon.svg" ]; then
    fail "Icon is '$icon', which is not an installed icon."
fi
case ";$(value Categories)" in
*';Graphics;'*) ;;
*) fail "Categories are '$(value Categories)': not listed under Graphics, or not ended by ';'." ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "The desktop entry starts $bindir/$program, without a terminal, with the icon $icon, under Graphics."
