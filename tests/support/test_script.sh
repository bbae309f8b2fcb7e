# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the test scripts: each failure said as it is found and counted, so that one run names
# every one (a script ends with [ "$failures" -eq 0 ]), and the one way they wait for a condition.
failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

# Waits until COMMAND... succeeds, a minute at most; fails if it never does.
wait_for() {
    local tries=600
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}
