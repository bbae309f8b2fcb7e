#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The display witness on made-up starts: its wrapper notes each start's displays (a Wayland socket
# that nothing serves as "unknown") and passes on the arguments, the exit status and the standard
# descriptors closed; its judge passes only when a start saw the display under test alone and none
# saw the other, a start with no display at all being allowed, and on Wayland only when the
# compositor under test served each.
# Usage: display_witness_test.sh DISPLAY_WITNESS_SH
set -euo pipefail
witness=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/support/test_script.sh
. "$(dirname "$0")/../support/test_script.sh"

"$witness" ready "$work" /bin/sh
status=0
env -u DISPLAY WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR="$work" "$work/triangle_rendering" -c 'exit 3' || status=$?
[ "$status" = 3 ] || fail "The wrapper ended with $status where its program ended with 3."
env -u WAYLAND_DISPLAY DISPLAY=:1 "$work/triangle_rendering" -c true
env -u WAYLAND_DISPLAY -u DISPLAY "$work/triangle_rendering" -c true
[ "$(cat "$work/starts")" = $'start wayland=unknown\nstart x11\nstart' ] ||
    fail "The wrapper noted: $(cat "$work/starts")"
# Whether the wrapper's program, started without descriptor FD, has none.
program_lacks() { "$work/triangle_rendering" -c "[ ! -e /proc/self/fd/$1 ]"; }
program_lacks 0 <&- || fail "The wrapper's program was given a standard input that its start was made without."
program_lacks 1 >&- || fail "The wrapper's program was given a standard output that its start was made without."
program_lacks 2 2>&- || fail "The wrapper's program was given a standard error that its start was made without."

# The display and the compositor under test (- for none said), whether the judge passes, and the
# starts (one a line, | between them).
while read -r display compositor verdict starts; do
    tr '|' '\n' <<<"$starts" >"$work/starts"
    [ "$compositor" != - ] || compositor=""
    if TRIANGLE_TEST_DISPLAY=$display TRIANGLE_TEST_COMPOSITOR=$compositor "$witness" judge "$work" >"$work/judged" 2>&1
    then judged=pass; else judged=fail; fi
    [ "$judged" = "$verdict" ] ||
        fail "On $display ${compositor:-(no compositor said)}, the judge said $judged (not $verdict) of: $starts: $(cat "$work/judged")"
done <<'CASES'
wayland sway pass start wayland=sway|start wayland=sway
wayland - pass start wayland=sway
wayland sway pass start|start wayland=sway
wayland mutter pass start wayland=mutter
wayland kwin pass start wayland=kwin_wayland,kwin_wayland_wr
wayland gnome-shell pass start wayland=gnome-shell
wayland gnome-shell fail start wayland=mutter
wayland sway fail start wayland=sway|start wayland=sway x11
wayland sway fail start wayland=sway x11
wayland sway fail start x11
wayland sway fail start
wayland kwin fail start wayland=sway
wayland - fail start wayland=mutter
wayland sway fail start wayland=sway|start wayland=mutter
wayland kwin fail start wayland=kwin_wayland,sway
wayland sway fail start wayland=unknown
wayland sway fail start wayland
x11 - pass start x11|start
x11 - fail start x11|start wayland=sway
x11 - fail start wayland=sway x11
CASES
[ "$failures" = 0 ] || exit 1
echo "The witness noted and judged every case as it should."
