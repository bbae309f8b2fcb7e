#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two Windows builds at once, from two clones that share a cache: GLFW for Windows is built once,
# under its cache entry's lock, while the other build waits for it; then both take it from the
# cache, and both make their zip. The source fetch (apt-get), the cross-builds (cmake, cpack,
# strip-nondeterminism) and dpkg's and apt's answers are stand-ins; the first build of GLFW goes on only once the second
# build has either said it waits or begun a build of its own. The cache is the test's own.
# Usage: windows_builds_side_by_side.sh SOURCE_DIR
set -euo pipefail
root=$1
# shellcheck source=tests/support/test_script.sh
. "$root/tests/support/test_script.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/cache"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# dpkg and apt: every package installed, and GLFW's source 3.4-3 in an archive of this release.
# shellcheck disable=SC2016 # the stand-ins' own expansions
printf '#!/bin/sh\ncase "$*" in *Status*) echo installed ;; *) echo 14.2.0-1 ;; esac\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nprintf "Package: libglfw3-dev\\nSource: glfw3 (3.4-3)\\nVersion: 3.4-3\\n"\n' >"$work/bin/apt-cache"
cat >"$work/bin/apt-get" <<STAND_IN
#!/bin/sh
case " \$* " in
*" indextargets "*) echo "http://archive.invalid/debian/ $codename main" ;;
*" source "*)
    mkdir glfw3-3.4
    echo "project(GLFW)" >glfw3-3.4/CMakeLists.txt
    echo "GLFW's licence" >glfw3-3.4/LICENSE.md ;;
esac
STAND_IN
# cmake: GLFW's build notes that it started and goes on once told to; the program's configure
# checks that GLFW is in the clone's prefix.
cat >"$work/bin/cmake" <<STAND_IN
#!/bin/sh
set -e
case \$1 in
-S)
    [ -f "\$2/CMakeLists.txt" ] || { echo "cmake: no GLFW source in \$2" >&2; exit 1; }
    mkdir -p "\$4"
    printf '%s\n' "\$@" | sed -n 's/^-DCMAKE_INSTALL_PREFIX=//p' >"\$4/prefix" ;;
--build)
    [ "\$2" != --preset ] || exit 0
    echo began >>"$work/glfw-builds"
    tries=600
    until [ -e "$work/go" ]; do
        tries=\$((tries - 1)); [ "\$tries" -gt 0 ] || { echo "cmake: never told to go on" >&2; exit 1; }
        sleep 0.1
    done
    [ -f "\$2/prefix" ] || { echo "cmake: GLFW's build folder \$2 went during its build" >&2; exit 1; }
    echo library >"\$2/libglfw3.a" ;;
--install)
    mkdir -p "\$(cat "\$2/prefix")/lib"
    cp "\$2/libglfw3.a" "\$(cat "\$2/prefix")/lib/" ;;
--preset)
    [ -f build/windows/glfw-prefix/lib/libglfw3.a ] || { echo "cmake: no GLFW in \$PWD/build/windows/glfw-prefix" >&2; exit 1; }
    mkdir -p build/windows/program
    echo CMAKE_PROJECT_VERSION:STATIC=1.0 >build/windows/program/CMakeCache.txt ;;
esac
STAND_IN
# shellcheck disable=SC2016
printf '#!/bin/sh\ntouch "$2/triangle-rendering-1.0-win64.zip"\n' >"$work/bin/cpack"
printf '#!/bin/sh\n' >"$work/bin/strip-nondeterminism"
chmod +x "$work/bin"/*
for clone in a b; do
    mkdir -p "$work/$clone"
    cp -r "$root/scripts" "$work/$clone/"
done

# Starts the Windows build of the clone NAME in the background, its process in the variable NAME.
start_build() {
    env PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache" SOURCE_DATE_EPOCH=1 \
        "$work/$1/scripts/build-windows" >"$work/$1.out" 2>"$work/$1.log" </dev/null &
    printf -v "$1" %s "$!"
}
# How many builds of GLFW began.
glfw_builds() {
    if [ -f "$work/glfw-builds" ]; then wc -l <"$work/glfw-builds"; else echo 0; fi
}
first_builds() {
    [ "$(glfw_builds)" -ge 1 ]
}
second_waits_or_builds() {
    grep -q '^Waiting for another run to let go of ' "$work/b.log" || [ "$(glfw_builds)" -gt 1 ]
}

start_build a
wait_for first_builds || fail "the first build never began to build GLFW"
start_build b
wait_for second_waits_or_builds || fail "the second build neither waited nor began to build GLFW"
touch "$work/go"
for clone in a b; do
    status=0
    wait "${!clone}" || status=$?
    zip=$work/$clone/build/windows/triangle-rendering-1.0-win64.zip
    if [ "$status" != 0 ] || [ "$(tail -n 1 "$work/$clone.out")" != "$zip" ] || [ ! -f "$zip" ]; then
        fail "the build of clone $clone failed (status $status): $(cat "$work/$clone.out" "$work/$clone.log")"
    fi
    [ -f "$work/$clone/build/windows/glfw-prefix/lib/libglfw3.a" ] ||
        fail "the build of clone $clone has no GLFW in its prefix"
done
[ "$(glfw_builds)" = 1 ] || fail "GLFW was built $(glfw_builds) times, not once"
grep -q '^Waiting for another run to let go of ' "$work/b.log" || fail "the second build did not say it waited"
entry=$work/cache/triangle-rendering/glfw-windows-3.4-3-mingw-14.2.0-1
{ [ -f "$entry/.complete" ] && [ -f "$entry/lib/libglfw3.a" ]; } || fail "the cache has no complete GLFW in $entry"
[ ! -e "$entry.partial" ] || fail "the cache has a half-made GLFW left in $entry.partial"

[ "$failures" -eq 0 ] && echo "ok: two Windows builds at once built GLFW once, under its lock, and both made their zip"
[ "$failures" -eq 0 ]
