#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The display witness of the end-to-end tests. "ready" writes DIR/triangle_rendering, a wrapper
# that notes the displays each start is given (WAYLAND_DISPLAY, DISPLAY), and on Wayland which
# program serves the socket, then runs PROGRAM with the descriptors it was given; "judge", after the last test, fails unless at
# least one start saw the display under test (TRIANGLE_TEST_DISPLAY: x11 or wayland) alone, none
# saw the other, and on Wayland every start was served by the compositor under test
# (TRIANGLE_TEST_COMPOSITOR, sway by default: sway, gnome-shell, kwin_wayland each begin with its
# name).
# Usage: display_witness.sh ready DIR PROGRAM | display_witness.sh judge DIR
set -euo pipefail
usage() {
    echo "usage: display_witness.sh ready DIR PROGRAM | display_witness.sh judge DIR" >&2
    exit 2
}

# The names of the programs that hold the listening socket SOCKET, comma-separated, or "unknown":
# when /proc/net/unix does not list it (another network namespace), or no process's fd can be read
# as holding it (a compositor of another user, the tests not being root), a start passes no judge.
# The kernel lists the sockets a page at a time, and may skip one while others come and go between
# pages: a few more looks before saying "unknown".
socket_servers() {
    local _ flags inode path holders="" fd pid comm
    for _ in 1 2 3 4 5 6 7 8; do
        while read -r _ _ _ flags _ _ inode path; do
            # Only the listening socket: accepted connections carry its path too, held by the same program.
            [ "$path" = "$1" ] && [ "$flags" = 00010000 ] && break
            inode=""
        done <<<"$(cat /proc/net/unix)"
        [ -n "$inode" ] || continue
        while read -r fd; do
            pid=${fd#/proc/} pid=${pid%%/*}
            comm=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
            comm=${comm//[ ,=]/_}
            case ,$holders, in *,"$comm",*) ;; *) holders=${holders:+$holders,}$comm ;; esac
        done < <(find /proc/[0-9]*/fd -maxdepth 1 -lname "socket:\\[$inode\\]" 2>/dev/null || true)
        [ -z "$holders" ] || break
    done
    echo "${holders:-unknown}"
}

# Whether every name in the comma-separated SERVERS begins with COMPOSITOR.
served_by() {
    local server
    [ -n "$1" ] && [ "$1" != unknown ] || return 1
    for server in ${1//,/ }; do
        case $server in "$2"*) ;; *) return 1 ;; esac
    done
}

[ $# -ge 2 ] || usage
mode=$1 dir=$2
starts=$dir/starts
case $mode in
ready)
    [ $# -eq 3 ] || usage
    mkdir -p "$dir"
    : >"$starts"
    witness=$(realpath "$0")
    # The start is noted by a process of its own, then the wrapper becomes PROGRAM: bash leaves its
    # script open on the lowest free descriptor, which PROGRAM would take for the standard one the
    # start was made without; Debian's /bin/sh (dash) keeps its own above 9.
    # shellcheck disable=SC2016 # expanded by the wrapper
    printf '#!/bin/sh\n"%s" note "%s" || exit\nexec "%s" "$@"\n' "$witness" "$dir" "$3" >"$dir/triangle_rendering"
    chmod 755 "$dir/triangle_rendering"
    ;;
note)
    # The wrapper's own mode: notes this start.
    [ $# -eq 2 ] || usage
    seen=start
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        socket=$WAYLAND_DISPLAY
        [ "${socket#/}" != "$socket" ] || socket=${XDG_RUNTIME_DIR:-}/$socket
        seen+=" wayland=$(socket_servers "$socket")"
    fi
    [ -z "${DISPLAY:-}" ] || seen+=" x11"
    echo "$seen" >>"$starts"
    ;;
judge)
    [ $# -eq 2 ] || usage
    compositor=${TRIANGLE_TEST_COMPOSITOR:-sway}
    case ${TRIANGLE_TEST_DISPLAY:-x11} in
    wayland) display=wayland variable=WAYLAND_DISPLAY other=x11 other_variable=DISPLAY ;;
    *) display=x11 variable=DISPLAY other=wayland other_variable=WAYLAND_DISPLAY ;;
    esac
    total=0 alone=0 saw_other=0 elsewhere=0 others=""
    while read -r _ seen; do
        total=$((total + 1))
        on_display=false on_other=false servers=""
        for word in $seen; do
            case $word in
            "$display" | "$display"=*) on_display=true servers=${word#"$display"} ;;
            "$other" | "$other"=*) on_other=true ;;
            esac
        done
        servers=${servers#=}
        if "$on_display" && [ "$display" = wayland ] && ! served_by "$servers" "$compositor"; then
            elsewhere=$((elsewhere + 1))
            case " $others " in *" ${servers:-unknown} "*) ;; *) others+=" ${servers:-unknown}" ;; esac
            continue
        fi
        if "$on_other"; then saw_other=$((saw_other + 1)); elif "$on_display"; then alone=$((alone + 1)); fi
    done <"$starts"
    served=""
    [ "$display" != wayland ] || served=", served by $compositor"
    if [ "$alone" -eq 0 ] || [ "$saw_other" -ne 0 ] || [ "$elsewhere" -ne 0 ]; then
        echo "The program did not run on $display alone$served: of $total starts, $alone saw $variable" \
            "and no $other_variable$served; $saw_other saw $other_variable${others:+; $elsewhere were served by$others}." >&2
        exit 1
    fi
    echo "Of $total program starts, $alone saw $variable alone$served, none $other_variable."
    ;;
*) usage ;;
esac
