#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package's own tests (debian/tests), run twice at the same moment on the same package with
# run_package_tests, each in a throwaway testbed: both runs pass, each summary gives every test of
# debian/tests/control a PASS, the machine's dpkg says of the package and of autopkgtest what it
# said before, and nothing is left in the temporary folder. That folder is a fresh one of this
# test's own (TMPDIR), so that what other programs keep in /tmp meanwhile does not count, and the
# tree may lie in /tmp itself, as a fresh clone does. Skips where no chroot can be made.
# Usage: package_tests_side_by_side.sh SOURCE_DIR PACKAGE DIR
set -euo pipefail
root=$1 package=$2 dir=$3
# shellcheck source=scripts/dependencies.sh
. "$root/scripts/dependencies.sh"
# shellcheck source=scripts/debian_chroot.sh
. "$root/scripts/debian_chroot.sh"
# shellcheck source=scripts/debian_package.sh
. "$root/scripts/debian_package.sh"
reason=$(chroot_unavailable_reason)
if [ -n "$reason" ]; then
    echo "skipped: no chroot can be made here: $reason"
    exit 77
fi
# shellcheck source=tests/support/test_script.sh
. "$root/tests/support/test_script.sh"
rm -rf "$dir"
mkdir -p "$dir/tmp"
export TMPDIR=$dir/tmp
mapfile -t tests < <(sed -n 's/^Tests: *//p' "$root/debian/tests/control" | tr ' ' '\n' | sed '/^$/d')
machine_before=$(package_status "$package_name"; package_status autopkgtest)

started=$SECONDS
declare -A runs
for run in first second; do
    run_package_tests "$package" "$dir/summary-$run" >"$dir/run-$run.log" 2>&1 &
    runs[$run]=$!
done
for run in first second; do
    status=0
    wait "${runs[$run]}" || status=$?
    if [ "$status" != 0 ]; then
        fail "The $run run failed (status $status); the end of its output:"
        tail -n 40 "$dir/run-$run.log"
    fi
    expected=$(printf '%s PASS\n' "${tests[@]}")
    if [ "$(sed 's/  */ /g' "$dir/summary-$run" 2>/dev/null)" != "$expected" ]; then
        fail "The $run run's summary is not every test of debian/tests/control passed:"
        cat "$dir/summary-$run" 2>/dev/null || echo "(no summary)"
    fi
done
echo "Two runs of the package's own tests side by side took $((SECONDS - started)) s."

[ "$(package_status "$package_name"; package_status autopkgtest)" = "$machine_before" ] ||
    fail "The machine's dpkg says otherwise of $package_name or autopkgtest than before the runs."
remains=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 | sort | paste -sd ' ')
[ -z "$remains" ] || fail "The runs left these in the temporary folder: $remains"
[ "$failures" -eq 0 ] && echo "ok: both runs passed, each with a throwaway testbed; nothing left in the temporary folder"
[ "$failures" -eq 0 ]
