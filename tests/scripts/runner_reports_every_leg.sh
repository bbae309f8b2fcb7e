#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test's own logic, on stand-in legs: its functions are sourced, and each leg's workflow is
# replaced by one that passes, or fails (clang), at once, leaving a JUnit report of one test, on the
# tree of PROGRAM; the packages are taken as installed, and the chroot, where one may be made,
# only notes what it was asked. A failed leg is listed failed and fails the run; a leg that cannot
# run fails it; the list names every leg once, and each closing line the display, the system, the
# GLFW that PROGRAM loads and what the tests showed; a leg that needs GLFW 3.4 runs in the chroot
# where the machine's GLFW is older, and a default run there gives the chroot the legs the record
# of Debian 12 says it runs, and asks for every package they need; a chroot run that fails, or
# that lists no leg, fails the debian13 leg; an unknown leg is named; and a record that cannot be
# read, checked or written, fails the run.
# Usage: runner_reports_every_leg.sh ROOT PROGRAM
set -euo pipefail
source_dir=$1 built_program=$2
runner=$source_dir/scripts/test
stand_in_tree=$(cd "$(dirname "$built_program")/.." && pwd)
# shellcheck source=tests/support/test_script.sh
. "$(dirname "$0")/../support/test_script.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs scripts/test with ARGS on the stand-ins, its GLFW GLFW, a chroot possible or not (CHROOT:
# yes, no), the chroot's run passing, failing or listing nothing (INNER: pass, fail, silent), under
# CI=VALUE (-: CI unset); prints its output. What the chroot was asked is left in the work folder.
run_on_stand_ins() {
    local ci=$1 stand_in_glfw=$2 chroot_possible=$3 inner_run=$4
    shift 4
    rm -rf "$scratch/asked" "$scratch/build"
    mkdir -p "$scratch/asked" "$scratch/build"
    # shellcheck disable=SC2317 # the stand-ins are called by the runner
    (
        # shellcheck disable=SC2030 # this run's own CI, left in its subshell
        if [ "$ci" != - ]; then export CI=$ci; else unset CI; fi
        unset TRIANGLE_TEST_NESTED
        # shellcheck source=scripts/test
        . "$runner"
        # The run's results, the chroot's build folder and the records are the work folder's.
        results=$scratch/build/legs
        chroot_build=$scratch/build/debian13
        records=$scratch/records
        program_version() { echo 1.0; }
        require_packages() { echo "$*" >"$scratch/asked/machine"; }
        package_version() { [ "$1" = libglfw3-dev ] && echo "$stand_in_glfw" || echo 1.0-1; }
        prepare_leg() { :; }
        tree_of() { echo "$stand_in_tree"; }
        workflow() {
            printf '<testsuite><testcase name="StandIn.%s" status="%s"/></testsuite>\n' "$1" \
                "$([ "$1" = clang ] && echo fail || echo run)" >"$results/$1.xml"
            [ "$1" != clang ]
        }
        run_package_tests() { echo "runs-headless PASS" >"$2"; }
        chroot_unavailable_reason() { [ "$chroot_possible" = yes ] || echo "mmdebstrap is not installed"; }
        cached_chroot() {
            shift
            echo "$*" >"$scratch/asked/chroot"
        }
        as_root() { "$@"; }
        run_in_chroot() {
            shift 3
            echo "$*" >"$scratch/asked/chroot-run"
            mkdir -p "$chroot_build/legs"
            [ "$inner_run" = silent ] || echo "passed: release: X11, Debian 13, GLFW 3.4: stand-in." \
                >"$chroot_build/legs/summary"
            [ "$inner_run" != fail ]
        }
        main "$@"
    ) 2>&1
}

# The stand-ins' record, the same on either release; the real one names the legs that Debian 12's
# debian13 leg runs.
mkdir -p "$scratch/records"
for leg in release clang wayland-kwin; do
    echo "$leg pass StandIn.$leg"
done >"$scratch/records/debian-12.txt"
echo "debian13 runs debian-13 release" >>"$scratch/records/debian-12.txt"
cp "$scratch/records/debian-12.txt" "$scratch/records/debian-13.txt"
recorded_chroot_legs=$(sed -n 's/^debian13 runs debian-13 //p' "$source_dir/tests/expectations/debian-12.txt" | sort | paste -sd ' ')
[ -n "$recorded_chroot_legs" ] || fail "The record of Debian 12 names no leg that the Debian 13 chroot runs."

# CI, GLFW, chroot, the chroot's run, legs, the exit status expected (0, 1 or 2), the result
# expected for each leg in turn (or, with status 2, what the error names), and the legs the
# chroot is asked to run (-: none; record: those the record has debian13 run).
while read -r ci glfw chroot inner legs expected_status results chroot_legs; do
    set +e
    output=$(run_on_stand_ins "$ci" "$glfw" "$chroot" "$inner" ${legs:+--legs "$legs"})
    status=$?
    set -e
    case=" (CI=$ci, GLFW $glfw, a chroot: $chroot, --legs $legs)"
    [ "$status" = "$expected_status" ] || fail "The run ended with status $status, not $expected_status$case:"$'\n'"$output"
    if [ "$expected_status" = 2 ]; then
        grep -q "$results" <<<"$output" || fail "The run does not name '$results'$case:"$'\n'"$output"
        continue
    fi
    list=$(sed -n '/^Legs:$/,/^$/p' <<<"$output" | sed '1d;$d')
    [ "$results" != - ] || legs=''
    read -r -a wanted <<<"${results//,/ }"
    index=0
    for leg in ${legs//,/ }; do
        lines=$(grep -cE "^  (passed|skipped|failed): $leg: " <<<"$list" || true)
        [ "$lines" = 1 ] || fail "The list names $leg $lines times$case:"$'\n'"$list"
        grep -q "^  ${wanted[index]}: $leg: " <<<"$list" || fail "$leg is not listed ${wanted[index]}$case:"$'\n'"$list"
        index=$((index + 1))
    done
    while IFS= read -r line; do
        [[ $line =~ ^\ \ passed:\ [a-z0-9-]+:\ X11,\ .+,\ GLFW\ [0-9.]+:\ the\ [^:]+:\ [0-9]+\ tests?,\ [0-9]+\ skipped,\ in\ [0-9]+\ s\.$ ]] ||
            fail "A closing line does not name the display, the system, the GLFW and what ran: $line$case"
        said=$(sed -n 's/.*, GLFW \([^:]*\): .*/\1/p' <<<"$line")
        [ "$said" = "$("$source_dir/tests/support/glfw_version.sh" "$built_program")" ] ||
            fail "A closing line says GLFW $said, not the one $built_program loads$case: $line"
    done < <(grep -E '^  passed: (release|clang): ' <<<"$list" || true)
    asked=$(sed -n 's/.*--legs \([^ ]*\).*/\1/p' "$scratch/asked/chroot-run" 2>/dev/null | tr , '\n' | sort | paste -sd ' ' || true)
    [ "$chroot_legs" != record ] || chroot_legs=$recorded_chroot_legs
    [ "$chroot_legs" != - ] || chroot_legs=''
    [ "$asked" = "$chroot_legs" ] || fail "The chroot was asked to run '$asked', not '$chroot_legs'$case."
done <<'CASES'
- 3.3.8-1 no pass release,clang 1 passed,failed -
true 3.3.8-1 no pass release,clang 1 passed,failed -
- 3.3.8-1 no pass debian13,release 1 skipped,passed -
true 3.3.8-1 no pass debian13,release 1 failed,passed -
- 3.3.8-1 yes fail debian13 1 failed record
- 3.3.8-1 yes silent debian13 1 failed record
- 3.3.8-1 yes pass wayland-kwin 1 - wayland-kwin
- 3.4-3 yes pass wayland-kwin 0 passed -
- 3.3.8-1 yes pass nonsense 2 nonsense -
CASES

# A default run on Debian 12's GLFW gives the chroot the record's legs and asks it for every
# package that they need: the test tools', each leg's tools', and the package testbed's.
run_on_stand_ins - 3.3.8-1 yes pass >/dev/null || true
asked=$(sed -n 's/.*--legs \([^ ]*\).*/\1/p' "$scratch/asked/chroot-run" 2>/dev/null | tr , '\n' | sort | paste -sd ' ' || true)
[ "$asked" = "$recorded_chroot_legs" ] || fail "A default run gives the chroot '$asked', where the record has '$recorded_chroot_legs'."
needed=$(
    # shellcheck source=scripts/test
    . "$runner"
    packages_of "${test_tool_groups[@]}" testbed chroot
    for leg in $recorded_chroot_legs; do
        # shellcheck disable=SC2046 # the groups' names
        packages_of $(jq -r --arg leg "$leg" '.workflowPresets[] | select(.name == $leg) |
                                             .vendor.triangle_rendering.tools // [] | .[]' "$source_dir/CMakePresets.json")
    done
)
for package in $needed; do
    [[ " $(cat "$scratch/asked/chroot" 2>/dev/null) " == *" $package "* ]] ||
        fail "A default run does not ask the chroot for $package."
done

# A record that scripts/record.py cannot read fails the run, which it holds to nothing else: a
# line of neither kind in it, when the run checks; the record a folder, when the run writes it.
cp -r "$scratch/records" "$scratch/sound-records"
for broken in "not a line of a record" "folder"; do
    for system in debian-12 debian-13; do
        if [ "$broken" = folder ]; then
            rm "$scratch/records/$system.txt" && mkdir "$scratch/records/$system.txt"
        else
            echo "release passes StandIn.release" >>"$scratch/records/$system.txt"
        fi
    done
    set +e
    if [ "$broken" = folder ]; then
        output=$(run_on_stand_ins - 3.4-3 yes pass --record --legs release)
    else
        output=$(run_on_stand_ins - 3.4-3 yes pass --legs release)
    fi
    status=$?
    set -e
    [ "$status" = 1 ] || fail "A run on a record that record.py cannot read ($broken) ended with status $status, not 1:"$'\n'"$output"
    rm -rf "$scratch/records" && cp -r "$scratch/sound-records" "$scratch/records"
done

[ "$failures" = 0 ] || exit 1
echo "Every case listed as it ran, the chroot given the record's legs and every package they need."
