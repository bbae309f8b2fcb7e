#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every shared library that the packaged program loads (its DT_NEEDED entries, and the LIBRARY
# names given, which it opens itself) comes from a package that the package's Depends names: each
# library is looked up where the dynamic loader finds it on this machine, and its package is the
# one dpkg names for it (package_of_file).
# Usage: check_package_depends.sh PACKAGE [LIBRARY...]
set -euo pipefail
# shellcheck source=scripts/dependencies.sh
. "$(dirname "$0")/../../scripts/dependencies.sh"
package=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work/root"
program=$work/root/usr/bin/triangle_rendering
depends=$(dpkg-deb -f "$package" Depends)
# Every name that Depends allows, alternatives too, without version or architecture.
printf '%s\n' "$depends" | tr ',|' '\n' | sed 's/(.*//; s/:.*//; s/[[:space:]]//g' | sort -u >"$work/depends"

needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
ldd "$program" >"$work/ldd"
# The folder of the C library the loader picked: the others the program opens are looked for there.
libdir=$(dirname "$(awk '$1 == "libc.so.6" { print $3 }' "$work/ldd")")

failures=0
for library in $needed "$@"; do
    path=$(awk -v library="$library" '$1 == library && $2 == "=>" { print $3 }' "$work/ldd")
    [ -n "$path" ] || path=$libdir/$library
    owner=
    [ ! -e "$path" ] || owner=$(package_of_file "$path")
    if [ -z "$owner" ]; then
        echo "$library: not found here ($path), or in no package that dpkg knows."
        failures=$((failures + 1))
    elif ! grep -qx "$owner" "$work/depends"; then
        echo "$library ($path) comes from $owner, which Depends does not name: $depends"
        failures=$((failures + 1))
    else
        echo "$library: from $owner, named in Depends."
    fi
done
[ "$failures" -eq 0 ]
