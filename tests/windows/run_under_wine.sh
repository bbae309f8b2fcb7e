#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Linux end-to-end binary on the Windows build under Wine, each test on its own Xvfb as
# on Linux. What Wine cannot give (the preloaded probe cannot watch the GLFW linked into the .exe)
# the tests skip, each with its reason. GoogleTest's report of the cases goes to REPORT, which the
# run's record holds case by case.
# Usage: run_under_wine.sh WINE WINESERVER E2E_TEST EXE TEST_HELPER WINEPREFIX REPORT
set -euo pipefail
wine=$1 wineserver=$2 e2e=$3 exe=$4 helper=$5 prefix=$6 report=$7
[ -x "$e2e" ] || { echo "$e2e was not built: build the release tree first." >&2; exit 1; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
# The prefix is made (or brought up to date) with no display, and its server left to end, so
# that no desktop process outlives it: each test's program starts one on the test's own X server.
# Its DPI (LogPixels) starts at Windows' 100 %; the launcher sets the one a test asks for.
mkdir -p "$prefix"
dpi_key='HKCU\Control Panel\Desktop'
if ! { env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init &&
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f &&
    "$wineserver" -w; } >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    exit 1
fi
echo 96 >"$prefix.dpi"
trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w' EXIT
# Under Wine 10 a program started right after one without DISPLAY found no OpenGL and opened no
# window, as long as the first one's Wine (its desktop process) lived on. So the Wine ends with
# the programs: each holds a shared lock while it runs (Wine itself not given it), and the last
# to end, the one that can then take the lock whole, ends the Wine. A program that reads another's
# message box ends before it and leaves that one's Wine alone.
# A desktop DPI that a test asks for (the harness's TRIANGLE_TEST_DESKTOP_DPI, X11's Xft.dpi,
# which Wine does not read) becomes Wine's LogPixels before the program starts, when it differs
# from the last one ($prefix.dpi). Wine takes it when its desktop starts, so it is set in a Wine
# of its own, with no display and ended before the program, as the prefix is made; only a
# program alone in its Wine can do that. Wine's server writes its registry out when it ends.
launcher=$prefix.launcher
cat >"$launcher" <<EOF
#!/bin/sh
exec 9>"$prefix.lock"
flock -s 9
dpi=\${TRIANGLE_TEST_DESKTOP_DPI:-96}
if [ "\$dpi" != "\$(cat "$prefix.dpi")" ]; then
    flock -n -x 9 || { echo "cannot set Wine's LogPixels to \$dpi while another program runs in it" >&2; exit 1; }
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" reg add '$dpi_key' /v LogPixels /t REG_DWORD /d "\$dpi" /f \\
        >/dev/null 2>&1 9>&-
    added=\$?
    { "$wineserver" -k; "$wineserver" -w; } 2>/dev/null 9>&-
    [ \$added = 0 ] || { echo "cannot set Wine's LogPixels to \$dpi" >&2; exit 1; }
    echo "\$dpi" >"$prefix.dpi"
    flock -s 9
fi
"$wine" "\$@" 9>&-
status=\$?
if flock -n -x 9; then "$wineserver" -k 2>/dev/null; fi
exit \$status
EOF
chmod 755 "$launcher"
TRIANGLE_TEST_DISPLAY=x11 TRIANGLE_RENDERING_LAUNCHER=$launcher TRIANGLE_RENDERING_PROGRAM=$exe \
    TRIANGLE_WINDOWS_TEST_HELPER=$helper "$e2e" --gtest_output="xml:$report"
