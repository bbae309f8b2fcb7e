#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The display witness of the end-to-end tests. "ready" writes DIR/triangle_rendering, which notes
# the displays that each start is given (WAYLAND_DISPLAY, DISPLAY) and runs PROGRAM; "judge", after
# the last test, fails unless at least one start saw the display under test (TRIANGLE_TEST_DISPLAY:
# x11 or wayland) alone, and none saw the other.
# Usage: display_witness.sh ready DIR PROGRAM | display_witness.sh judge DIR
set -euo pipefail
usage() {
    echo "usage: display_witness.sh ready DIR PROGRAM | display_witness.sh judge DIR" >&2
    exit 2
}
[ $# -ge 2 ] || usage
mode=$1 dir=$2
starts=$dir/starts
case $mode in
ready)
    [ $# -eq 3 ] || usage
    mkdir -p "$dir"
    : >"$starts"
    # shellcheck disable=SC2016 # expanded by the wrapper
    printf '#!/bin/sh\necho "start${WAYLAND_DISPLAY:+ wayland}${DISPLAY:+ x11}" >>"%s"\nexec "%s" "$@"\n' \
        "$starts" "$3" >"$dir/triangle_rendering"
    chmod 755 "$dir/triangle_rendering"
    ;;
judge)
    [ $# -eq 2 ] || usage
    case ${TRIANGLE_TEST_DISPLAY:-x11} in
    wayland) display=wayland variable=WAYLAND_DISPLAY other=x11 other_variable=DISPLAY ;;
    *) display=x11 variable=DISPLAY other=wayland other_variable=WAYLAND_DISPLAY ;;
    esac
    total=$(wc -l <"$starts")
    alone=$(grep -cx "start $display" "$starts" || true)
    saw_other=$(grep -cw "$other" "$starts" || true)
    if [ "$alone" -eq 0 ] || [ "$saw_other" -ne 0 ]; then
        echo "The program did not run on $display alone: of $total starts, $alone saw $variable and no" \
            "$other_variable, $saw_other saw $other_variable." >&2
        exit 1
    fi
    echo "Of $total program starts, $alone saw $variable alone, none $other_variable."
    ;;
*) usage ;;
esac
