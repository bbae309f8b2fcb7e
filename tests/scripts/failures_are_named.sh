#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every script that stops on a failure says what failed: apt failing to install what is missing
# on a machine that lacks it (CMake among it), apt finding no source of GLFW for the Windows build
# (where the machine's sources have no deb-src, the Windows build asks apt with deb-src lines of
# its own), dpkg-buildpackage failing, mmdebstrap failing to build the chroot (no network) or
# missing, and a plain chroot, where bubblewrap cannot work. Each case ends non-zero, with one line
# that names the cause, and with as many lines of the ERR trap as the case says: one where a
# command (a program, or a function that named the cause and returned) failed and so stopped the
# script, none where the script named the cause and exited on purpose.
# apt-get, apt-cache, dpkg-query, dpkg-buildpackage, mmdebstrap and sudo are stand-ins; the cache
# folder is empty.
# Usage: failures_are_named.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/cache"
real_apt_get=$(command -v apt-get)

# apt-get: reads the machine's index targets as apt does; fails everything else as an apt that
# cannot reach its archive would, or, for "source", as apt does with no source to fetch: it notes
# whether the source list it was given has deb-src lines.
cat >"$work/bin/apt-get" <<STAND_IN
#!/bin/sh
case " \$* " in
*" indextargets "*) exec "$real_apt_get" "\$@" ;;
*" source "*)
    list=\$(printf '%s\n' "\$@" | sed -n 's/^Dir::Etc::SourceList=//p')
    if [ -n "\$list" ] && grep -q '^deb-src ' "\$list"; then
        echo deb-src >"$work/apt-source-list"
        echo "E: Unable to find a source package for glfw3" >&2
    else
        echo "E: You must put some 'deb-src' URIs in your sources.list" >&2
    fi
    exit 100 ;;
esac
[ "\$TRIANGLE_TEST_APT" = fetches ] && exit 0
echo "E: Failed to fetch (stand-in)" >&2
exit 100
STAND_IN
# apt-cache: knows GLFW's binary package, and no source (as where apt has no deb-src).
# shellcheck disable=SC2016 # the stand-in's own expansions
printf '#!/bin/sh\ncase "$1" in show) echo "Package: libglfw3-dev"; echo "Version: 3.4-3" ;; *) exit 100 ;; esac\n' \
    >"$work/bin/apt-cache"
# dpkg-query: every package installed, or none (TRIANGLE_TEST_INSTALLED=none).
# shellcheck disable=SC2016
printf '#!/bin/sh\ncase "$*" in *Status*) [ "$TRIANGLE_TEST_INSTALLED" = none ] || echo installed ;; *) echo 1.0 ;; esac\n' \
    >"$work/bin/dpkg-query"
# dpkg-buildpackage, as it fails when the build fails.
printf '#!/bin/sh\necho "dpkg-buildpackage: error: debian/rules binary subprocess returned exit status 2" >&2\nexit 2\n' \
    >"$work/bin/dpkg-buildpackage"
# mmdebstrap without the network.
printf '#!/bin/sh\necho "E: Temporary failure resolving the archive (stand-in)" >&2\nexit 1\n' >"$work/bin/mmdebstrap"
# sudo is given variable assignments before the command.
# shellcheck disable=SC2016
printf '#!/bin/sh\nwhile [ "${1#*=}" != "$1" ]; do shift; done\nexec "$@"\n' >"$work/bin/sudo"
cp "$work/bin/mmdebstrap" "$work/bin/bwrap"
chmod +x "$work/bin"/*

# The same machine without PROGRAM, in the folder no-PROGRAM: links to everything on PATH but it,
# after the stand-ins. A name already linked is left to the folder that came first, as on PATH
# (ln says so, and goes on).
path_without() {
    local folder
    mkdir "$work/no-$1"
    for folder in "$work/bin" "${path_folders[@]}"; do
        [ -d "$folder" ] || continue
        find "$folder" -mindepth 1 -maxdepth 1 ! -name "$1" -exec ln -s -t "$work/no-$1" {} + 2>/dev/null || true
    done
}
IFS=: read -ra path_folders <<<"$PATH"
path_without mmdebstrap
# A fresh machine, whose missing packages are programs it lacks.
path_without cmake

# A plain chroot, whose / is not a mount point: mountpoint -q says so, after the stand-ins.
mkdir "$work/plain-chroot"
printf '#!/bin/sh\nexit 32\n' >"$work/plain-chroot/mountpoint"
chmod +x "$work/plain-chroot/mountpoint"

# A clone of the scripts, for the package's build to write its build folder into.
mkdir -p "$work/clone"
cp -r "$root/scripts" "$work/clone/"

# The chroot as scripts/test asks for it.
cat >"$work/chroot" <<DRIVER
#!/usr/bin/env bash
set -euo pipefail
. "$root/scripts/dependencies.sh"
. "$root/scripts/debian_chroot.sh"
cached_chroot trixie >/dev/null
DRIVER
chmod +x "$work/chroot"

failures=0 cases=0
# case | command | installed | apt fails or fetches | PATH | the ERR trap's lines | the line that names
# the cause (an extended regular expression)
while IFS='|' read -r name command installed apt path trap_lines cause; do
    case $path in
    bin) path=$work/bin:$PATH ;;
    plain-chroot) path=$work/plain-chroot:$work/bin:$PATH ;;
    *) path=$work/$path ;;
    esac
    cases=$((cases + 1))
    rm -f "$work/apt-source-list"
    set +e
    output=$(cd "$root" && env PATH="$path" XDG_CACHE_HOME="$work/cache" TRIANGLE_TEST_INSTALLED="$installed" TRIANGLE_TEST_APT="$apt" \
        bash -c "$command" </dev/null 2>&1)
    status=$?
    set -e
    named=$(grep -cE "$cause" <<<"$output" || true)
    reports=$(grep -cE ': failed at [^ ]*:[0-9]+ \(exit status' <<<"$output" || true)
    problem=
    [ "$status" != 0 ] || problem="exit status 0"
    [ "$named" = 1 ] || problem+=" ${named} lines name the cause (want 1)"
    [ "$reports" = "$trap_lines" ] || problem+=" $reports failures reported by the ERR trap (want $trap_lines)"
    if [[ $name == *deb-src* ]] && [ ! -f "$work/apt-source-list" ]; then
        problem+=" apt was given no source list with deb-src lines"
    fi
    if [ -n "$problem" ]; then
        echo "FAILED $name:$problem (status $status)"
        printf '  output: %s\n' "$output"
        failures=$((failures + 1))
    else
        echo "ok $name: $(grep -E "$cause" <<<"$output") (the ERR trap's lines: $trap_lines)"
    fi
done <<CASES
build-windows, no deb-src on the machine: apt asked with deb-src lines of its own|scripts/build-windows|all|fetches|bin|1|apt found no source glfw3 3\.4-3
build-windows, apt failing to install what is missing|scripts/build-windows --yes|none|fails|no-cmake|0|apt-get could not update its package lists
run, apt failing to install what is missing|scripts/run --yes|none|fails|no-cmake|0|apt-get could not update its package lists
package, apt failing to install what is missing|scripts/package --yes|none|fails|no-cmake|0|apt-get could not update its package lists
package, dpkg-buildpackage failing|$work/clone/scripts/package --no-install|all|fails|bin|1|dpkg-buildpackage: error: debian/rules binary subprocess
bench, apt failing to install what is missing|scripts/bench --yes|none|fails|no-cmake|0|apt-get could not update its package lists
test, apt failing to install what is missing|scripts/test --yes --legs release|none|fails|no-cmake|0|apt-get could not update its package lists
chroot, built without the network|$work/chroot|all|fails|bin|1|mmdebstrap could not build the Debian trixie chroot
chroot, in a plain chroot, whose / bubblewrap cannot use|$work/chroot|all|fails|plain-chroot|1|No Debian trixie chroot can be made here: / is not a mount point
chroot, mmdebstrap missing|$work/chroot|all|fails|no-mmdebstrap|1|No Debian trixie chroot can be made here: mmdebstrap is not installed
CASES
[ "$failures" -eq 0 ] && echo "ok: each of $cases failures named its cause once, and the ERR trap where a command failed"
[ "$failures" -eq 0 ]
