#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix under umask 077, as a maintainer with a closed umask
# would, and checks that every folder of it is 0755 and every file 0644 or 0755. Then reads the
# installed desktop entry as a menu would: an application, started without a terminal, that runs
# the installed program, with no field codes, with the installed icon, listed under Graphics; and
# the installed metainfo as a software centre would: named for its ID, launched by that entry.
# Usage: check_install.sh CMAKE BUILD DIR BINDIR DATADIR
set -euo pipefail
cmake=$1 build=$2 dir=$3 bindir=$4 datadir=$5
support=$(dirname "$0")/../support
# shellcheck source=tests/support/test_script.sh
. "$support/test_script.sh"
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

entry=$prefix/$datadir/applications/triangle_rendering.desktop
# The value of KEY in the entry's [Desktop Entry] group.
value() { "$support/desktop_entry_value.sh" "$entry" "$1"; }
[ "$(value Type)" = Application ] || fail "The desktop entry's Type is '$(value Type)', not Application."
[ "$(value Terminal)" = false ] || fail "The desktop entry's Terminal is '$(value Terminal)', not false: menus would start a terminal."
# The program alone: it opens no file, so a field code (%f, %u, ...) would offer it as an opener.
program=$(value Exec)
if [ -z "$program" ] || [[ $program == *[[:space:]%]* ]] || [ ! -x "$prefix/$bindir/$program" ]; then
    fail "The desktop entry's Exec is '$program', not the name alone of a program installed in $bindir."
fi
icon=$(value Icon)
if [ -z "$icon" ] || [ ! -f "$prefix/$datadir/icons/hicolor/scalable/apps/$icon.svg" ]; then
    fail "The desktop entry's Icon is '$icon', which is not an installed icon."
fi
case ";$(value Categories)" in
*';Graphics;'*) ;;
*) fail "The desktop entry's Categories are '$(value Categories)': not listed under Graphics, or not ended by ';'." ;;
esac

# AppStream finds a component by its file's name, and ties it to the desktop entry it launches.
metainfos=("$prefix/$datadir"/metainfo/*.metainfo.xml)
id=
if [ ${#metainfos[@]} != 1 ] || [ ! -f "${metainfos[0]}" ]; then
    fail "$datadir/metainfo holds no single metainfo file: ${metainfos[*]}"
else
    metainfo=${metainfos[0]}
    id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$metainfo")
    launchable=$(sed -n 's|^ *<launchable type="desktop-id">\(.*\)</launchable>$|\1|p' "$metainfo")
    if [ "$id" != "$(basename "$metainfo" .metainfo.xml)" ]; then
        fail "The metainfo's ID, '$id', is not its file name, $(basename "$metainfo")."
    fi
    if [ -z "$launchable" ] || [ ! -f "$prefix/$datadir/applications/$launchable" ]; then
        fail "The metainfo launches '$launchable', which is not an installed desktop entry."
    fi
fi
[ "$failures" -eq 0 ] || exit 1
echo "The desktop entry starts $bindir/$program, without a terminal, with the icon $icon, under Graphics;" \
    "the metainfo $id launches it."
