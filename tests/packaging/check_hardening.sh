#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaged program is hardened as Debian builds its packages: hardening-check finds it a
# position-independent executable with the stack protector, fortified C library calls, read-only
# relocations and immediate binding; and dh_strip has taken out the compilers' .comment notes.
# Usage: check_hardening.sh HARDENING_CHECK PACKAGE
set -euo pipefail
hardening_check=$1 package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work"
program=$work/usr/bin/triangle_rendering
report=$("$hardening_check" "$program" || true)
printf '%s\n' "$report"
failures=0
for check in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
    'Read-only relocations' 'Immediate binding'; do
    if ! grep -q "^ $check: yes" <<<"$report"; then
        echo "Not hardened: $check."
        failures=$((failures + 1))
    fi
done
if grep -q '\.comment' <<<"$(readelf -S "$program")"; then
    echo "The program keeps its .comment section."
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
