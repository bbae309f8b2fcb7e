# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the test scripts: each failure said as it is found and counted, so that one run names
# every one; a script ends with [ "$failures" -eq 0 ].
failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}
