#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The display witness on made-up starts: its wrapper notes each start's displays and passes on the
# arguments and the exit status; its judge passes only when a start saw the display under test
# alone and none saw the other, a start with no display at all being allowed.
# Usage: display_witness_test.sh DISPLAY_WITNESS_SH
set -euo pipefail
witness=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

"$witness" ready "$work" /bin/sh
status=0
env -u DISPLAY WAYLAND_DISPLAY=wayland-1 "$work/triangle_rendering" -c 'exit 3' || status=$?
[ "$status" = 3 ] || fail "The wrapper ended with $status where its program ended with 3."
env -u WAYLAND_DISPLAY DISPLAY=:1 "$work/triangle_rendering" -c true
env -u WAYLAND_DISPLAY -u DISPLAY "$work/triangle_rendering" -c true
[ "$(cat "$work/starts")" = $'start wayland\nstart x11\nstart' ] ||
    fail "The wrapper noted: $(cat "$work/starts")"

# The display under test, whether the judge passes, and the starts (one a line, | between them).
while read -r display verdict starts; do
    tr '|' '\n' <<<"${starts//_/ }" >"$work/starts"
    if TRIANGLE_TEST_DISPLAY=$display "$witness" judge "$work" >"$work/judged" 2>&1; then judged=pass; else judged=fail; fi
    [ "$judged" = "$verdict" ] ||
        fail "On $display, the judge said $judged (not $verdict) of: ${starts//_/ }: $(cat "$work/judged")"
done <<'CASES'
wayland pass start_wayland|start_wayland
wayland pass start|start_wayland
wayland fail start_wayland|start_wayland_x11
wayland fail start_wayland_x11
wayland fail start_x11
wayland fail start
x11 pass start_x11|start
x11 fail start_x11|start_wayland
x11 fail start_wayland_x11
CASES
[ "$failures" = 0 ] || exit 1
echo "The witness noted and judged every case as it should."
