#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows zip's README lists the program's keys and exit codes, no more, no fewer: the first
# word of each line of its lists under "Keys" and "Exit codes" (-1 counted as the byte a shell
# shows, 255).
# Usage: check_windows_readme.sh README "KEY..." "STATUS..."
set -euo pipefail
readme=$1 keys=$2 statuses=$3

# The first words of the list under the heading HEADING (a line over a rule of dashes), sorted.
listed() {
    tr -d '\r' <"$readme" | awk -v heading="$1" '
        /^-+$/ { in_list = (previous == heading); previous = ""; next }
        in_list && /^  [^ ]/ { print $1 }
        { previous = $0 }' | sort | paste -sd ' ' -
}
sorted() { tr ' ' '\n' <<<"$1" | sort | paste -sd ' ' -; }
bytes() { for code in $1; do echo $(((code + 256) % 256)); done | sort | paste -sd ' ' -; }
failures=0
if [ "$(listed Keys)" != "$(sorted "$keys")" ]; then
    echo "$readme lists the keys '$(listed Keys)', not the program's: $keys."
    failures=1
fi
if [ "$(bytes "$(listed 'Exit codes')")" != "$(sorted "$statuses")" ]; then
    echo "$readme lists the exit codes '$(listed 'Exit codes')', not the program's: $statuses."
    failures=1
fi
[ "$failures" = 0 ]
echo "$readme lists the program's keys, $keys, and its exit codes, $statuses."
