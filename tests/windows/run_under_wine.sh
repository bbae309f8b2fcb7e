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
# that no desktop process outlives it: each test's program starts one on the test's own X server.
mkdir -p "$prefix"
if ! { env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init && "$wineserver" -w; } >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    exit 1
fi
trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w' EXIT
# Under Wine 10 a program started right after one without DISPLAY found no OpenGL and opened no
# window, as long as the first one's Wine (its desktop process) lived on. So the Wine ends with
# the programs: each holds a shared lock while it runs (Wine itself not given it), and the last
# to end, the one that can then take the lock whole, ends the Wine. A program that reads another's
# message box ends before it and leaves that one's Wine alone.
launcher=$prefix.launcher
# shellcheck disable=SC2016 # expanded by the launcher
printf '#!/bin/sh\nexec 9>"%s"\nflock -s 9\n"%s" "$@" 9>&-\nstatus=$?\nif flock -n -x 9; then "%s" -k 2>/dev/null; fi\nexit $status\n' \
    "$prefix.lock" "$wine" "$wineserver" >"$launcher"
chmod 755 "$launcher"
TRIANGLE_TEST_DISPLAY=x11 TRIANGLE_RENDERING_LAUNCHER=$launcher TRIANGLE_RENDERING_PROGRAM=$exe \
    TRIANGLE_WINDOWS_TEST_HELPER=$helper "$e2e"
