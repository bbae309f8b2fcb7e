#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Linux end-to-end binary on the Windows build under Wine, each test on its own Xvfb as
# on Linux. What Wine cannot give (the preloaded probe cannot watch the GLFW linked into the .exe)
# the tests skip, each with its reason.
# Usage: run_under_wine.sh WINE WINESERVER E2E_TEST EXE TEST_HELPER WINEPREFIX
set -euo pipefail
wine=$1 wineserver=$2 e2e=$3 exe=$4 helper=$5 prefix=$6
[ -x "$e2e" ] || { echo "$e2e was not built: build the release tree first." >&2; exit 1; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
# The prefix is made (or brought up to date) with no display, and its server left to end, so
# that no desktop process outlives it: each test's program starts one on the test's own X
# server. Then one server for all the tests, so that none waits for a server to start or end.
mkdir -p "$prefix"
if ! { env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init && "$wineserver" -w; } >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    exit 1
fi
"$wineserver" -p
trap '"$wineserver" -k || true; "$wineserver" -w' EXIT
TRIANGLE_TEST_DISPLAY=x11 TRIANGLE_RENDERING_LAUNCHER=$wine TRIANGLE_RENDERING_PROGRAM=$exe \
    TRIANGLE_WINDOWS_TEST_HELPER=$helper "$e2e"
