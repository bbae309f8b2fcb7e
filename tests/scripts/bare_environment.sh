#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The scripts started with a bare environment (env -i, as some CI runners and containers start
# them), which has neither PATH nor HOME: scripts/test gets as far as its own checks, and what a
# script starts (make, running debian/rules for dpkg-buildpackage) finds its tools.
# Usage: bare_environment.sh SOURCE_DIR
set -euo pipefail
root=$1
# shellcheck source=tests/support/test_script.sh
. "$(dirname "$0")/../support/test_script.sh"

status=0
output=$(env -i "$root/scripts/test" --legs no-such-leg 2>&1) || status=$?
{ [ "$status" = 2 ] && grep -q '^usage: scripts/test ' <<<"$output"; } ||
    fail "scripts/test --legs no-such-leg, from env -i, did not stop at its usage (status $status): $output"

status=0
# A recipe of debian/rules's kind, run by make as dpkg-buildpackage runs it.
# shellcheck disable=SC2016 # expanded by the bare shell
output=$(env -i bash -c '. "$1/scripts/dependencies.sh" && printf "all:\n\tdpkg-architecture -qDEB_HOST_ARCH\n" |
    make -s -f -' sh "$root" 2>&1) || status=$?
{ [ "$status" = 0 ] && [ "$output" = "$(dpkg --print-architecture)" ]; } ||
    fail "make, started by a script from env -i, did not find dpkg-architecture (status $status): $output"
[ "$failures" -eq 0 ]
