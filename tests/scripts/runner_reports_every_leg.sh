#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test's own logic, on stand-in legs: its functions are sourced and each leg's workflow is
# replaced by one that passes, or fails (clang), at once on the tree of PROGRAM; the packages are
# taken as installed and no chroot can be made. A failed leg is listed failed and fails the run; a
# leg that cannot run is skipped, but fails the run under CI=true; the list names every leg once;
# a closing line's GLFW is the version of the library that PROGRAM loads, as it says itself, and a
# Wayland leg's compositor's the one it gives; and the chroot is asked for all that its legs need.
# Usage: runner_reports_every_leg.sh ROOT PROGRAM
set -euo pipefail
root=$1 built_program=$2
runner=$root/scripts/test
stand_in_tree=$(cd "$(dirname "$built_program")/.." && pwd)
failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

# Runs scripts/test with ARGS on the stand-ins, under CI=VALUE (empty: CI unset); prints its output.
run_on_stand_ins() {
    local ci=$1
    shift
    (
        # shellcheck disable=SC2030 # this run's own CI, left in its subshell
        if [ -n "$ci" ]; then export CI=$ci; else unset CI; fi
        unset TRIANGLE_TEST_LEGS_FILE
        # shellcheck source=scripts/test
        . "$runner"
        require_packages() { :; }
        prepare_leg() { :; }
        workflow() {
            echo "-- Build files have been written to: $stand_in_tree"
            [ "$1" != clang ]
        }
        chroot_unavailable_reason() { echo "mmdebstrap is not installed"; }
        main "$@"
    ) 2>&1
}

# The library's own version (glfwGetVersionString), of the libglfw.so.3 that PROGRAM loads.
library=$(ldd "$built_program" | sed -n 's/^\tlibglfw\.so\.3 => \([^ ]*\) .*/\1/p')
loaded=$(/usr/bin/python3 -c '
import ctypes, sys
glfw = ctypes.CDLL(sys.argv[1])
glfw.glfwGetVersionString.restype = ctypes.c_char_p
print(glfw.glfwGetVersionString().decode().split()[0])' "$library")

# CI, legs, the exit status expected (0 or not), and the result expected for each leg in turn.
while read -r ci legs expected_status results; do
    [ "$ci" != - ] || ci=''
    # Not in a condition, where the legs' own `set -e` would be ignored.
    set +e
    output=$(run_on_stand_ins "$ci" --legs "$legs")
    status=$?
    set -e
    case=" (CI=$ci, --legs $legs)"
    if [ "$expected_status" = 0 ] && [ "$status" != 0 ]; then
        fail "The run failed with status $status$case:"$'\n'"$output"
    elif [ "$expected_status" != 0 ] && [ "$status" = 0 ]; then
        fail "The run passed$case:"$'\n'"$output"
    fi
    list=$(sed -n '/^Legs:$/,$p' <<<"$output" | tail -n +2)
    read -r -a wanted <<<"${results//,/ }"
    index=0
    for leg in ${legs//,/ }; do
        lines=$(grep -cE "^  (passed|skipped|failed): $leg: " <<<"$list" || true)
        [ "$lines" = 1 ] || fail "The list names $leg $lines times$case:"$'\n'"$list"
        grep -q "^  ${wanted[index]}: $leg: " <<<"$list" || fail "$leg is not listed ${wanted[index]}$case:"$'\n'"$list"
        index=$((index + 1))
    done
    while IFS= read -r line; do
        [[ $line =~ ^\ \ passed:\ [a-z0-9-]+:\ X11,\ .+,\ GLFW\ [0-9.]+:\ the\ [^:]+\ tested\ in\ [0-9]+\ s\.$ ]] ||
            fail "A closing line does not name the display, the system, the GLFW and what ran: $line$case"
    done < <(grep '^  passed: ' <<<"$list" || true)
    # A closing line's GLFW, with GLFW's own revision when the package's version has none.
    while read -r said; do
        [[ $said == *.*.* ]] || said=$said.0
        [ "$said" = "$loaded" ] || fail "A closing line says GLFW $said, where $built_program loads $loaded$case."
    done < <(sed -n 's/^  passed: [^:]*: .*, GLFW \([^:]*\): .*/\1/p' <<<"$list")
done <<'CASES'
- release,clang 1 passed,failed
true release,clang 1 passed,failed
- clang,debian13,release 1 failed,skipped,passed
- debian13,release 0 skipped,passed
true debian13,release 1 failed,passed
CASES

# The chroot is asked for every package that the legs run in it need (the test tools, and each
# leg's own), for the debian13 leg and for a whole run in it (--in trixie).
asked=$(mktemp)
trap 'rm -f "$asked"' EXIT
needed=$(
    # shellcheck source=scripts/test
    . "$runner"
    echo "${test_tool_packages[*]}"
    for leg in "${glfw_3_4_legs[@]}"; do
        leg_packages "$leg"
    done
)
for chroot_run in "--legs debian13" "--in trixie"; do
    : >"$asked"
    (
        # shellcheck source=scripts/test
        . "$runner"
        require_packages() { :; }
        chroot_unavailable_reason() { :; }
        cached_chroot() {
            shift
            echo "$*" >"$asked"
            return 1
        }
        # shellcheck disable=SC2086 # the run's words
        main $chroot_run
    ) >/dev/null 2>&1 || true
    for package in $needed; do
        [[ " $(cat "$asked") " == *" $package "* ]] ||
            fail "scripts/test $chroot_run does not ask the chroot for $package; it asks for: $(cat "$asked")"
    done
done

# A Wayland leg's closing line names its compositor's version as the compositor gives it, past
# what Qt says before it in a bare environment: stand-ins print each one's --version.
stand_ins=$(mktemp -d)
trap 'rm -f "$asked"; rm -rf "$stand_ins"' EXIT
while IFS='|' read -r shown_as binary says wanted; do
    printf '%b\n' "$says" >"$stand_ins/$binary.says"
    printf '#!/bin/sh\ncat "%s"\n' "$stand_ins/$binary.says" >"$stand_ins/$binary"
    chmod +x "$stand_ins/$binary"
    # shellcheck source=scripts/test disable=SC2031 # this shell's PATH, whatever the sourced runs made of theirs
    got=$(PATH=$stand_ins:$PATH && . "$runner" && compositor_version "$shown_as")
    [ "$got" = "$wanted" ] || fail "The $shown_as leg would say version '$got', not $wanted, of: $says"
done <<'VERSIONS'
sway|sway|sway version 1.10.1|1.10.1
mutter|mutter|mutter 48.7|48.7
gnome-shell|gnome-shell|GNOME Shell 48.7|48.7
kwin|kwin_wayland|Detected locale "C" with character encoding "ANSI_X3.4-1968", which is not UTF-8.\nkwin 6.3.6|6.3.6
VERSIONS

[ "$failures" = 0 ] || exit 1
echo "Every case listed as it ran, the chroot asked for every package its legs need, and each compositor's version read."
