#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs scripts/run as on a machine without a desktop (no DISPLAY, no WAYLAND_DISPLAY) and checks
# that it says where it left the screenshot and that the program exited with status 0, and that
# the PNG it left is the README's picture, pixel for pixel.
# Usage: run_leaves_the_picture.sh ROOT PICTURE BUILD   (BUILD: the folder scripts/run builds into)
set -euo pipefail
root=$1 picture=$2 build=$3
# shellcheck source=scripts/dependencies.sh
. "$root/scripts/dependencies.sh"
# The run must install nothing.
for package in $(packages_of build display); do
    if [ "$(package_status "$package")" != installed ]; then
        echo "$package is not installed, and scripts/run would install it."
        exit 1
    fi
done

png=$build/triangle_rendering.png
rm -f "$png"
status=0
output=$(env -u DISPLAY -u WAYLAND_DISPLAY TRIANGLE_RUN_BUILD_DIR="$build" "$root/scripts/run" </dev/null 2>&1) ||
    status=$?
printf '%s\n' "$output"
support=$(dirname "$0")/../support
# shellcheck source=tests/support/test_script.sh
. "$support/test_script.sh"
[ "$status" = 0 ] || fail "scripts/run exited with status $status."
expected=$(printf 'screenshot: %s\ntriangle_rendering: exit status 0' "$png")
[ "$(tail -n 2 <<<"$output")" = "$expected" ] ||
    fail "scripts/run did not end with these two lines: $expected"
if [ ! -f "$png" ]; then
    fail "scripts/run left no $png."
elif ! /usr/bin/python3 - "$png" "$picture" <<'PYTHON'; then
import sys
from PIL import Image, ImageChops

left, picture = (Image.open(path).convert("RGB") for path in sys.argv[1:3])
sys.exit(left.size != picture.size or ImageChops.difference(left, picture).getbbox() is not None)
PYTHON
    fail "The picture scripts/run left, $png, is not $picture, pixel for pixel."
fi
[ "$failures" -eq 0 ]
