#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The scripts' set-up lists missing packages, then asks before installing them when standard input
# is a terminal, installs without asking without one or with --yes, and runs no apt-get at all when
# nothing is missing. It installs exactly the missing packages, in the order asked, and none that
# they only recommend. apt-get (and sudo) are replaced by stand-ins that only log what they were asked.
# Usage: asks_before_installing.sh DEPENDENCIES_SH
set -euo pipefail
dependencies=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt.log"\n' "$work" >"$work/bin/apt-get"
# sudo is given variable assignments before the command. The stand-in's own expansions, not ours:
# shellcheck disable=SC2016
printf '#!/bin/sh\nwhile [ "${1#*=}" != "$1" ]; do shift; done\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/apt-get" "$work/bin/sudo"
cat >"$work/set_up.sh" <<SETUP
. "$dependencies"
assume_yes=\$1
shift
require_packages "\$@"
echo "set-up done"
SETUP

absent="triangle-rendering-test-absent-a triangle-rendering-test-absent-b"
failures=0

# Whether the apt-get LINE installs exactly the absent packages, without their recommendations.
installs_exactly_the_absent() {
    local word command='' takes_value=0 no_recommends=0 packages=()
    read -ra words <<<"$1"
    for word in "${words[@]:1}"; do
        if [ "$takes_value" = 1 ]; then
            takes_value=0
            continue
        fi
        case $word in
        -o) takes_value=1 ;;
        --no-install-recommends) no_recommends=1 ;;
        -*) ;;
        *) if [ -z "$command" ]; then command=$word; else packages+=("$word"); fi ;;
        esac
    done
    [ "$command" = install ] && [ "$no_recommends" = 1 ] && [ "${packages[*]}" = "$absent" ]
}

# case name | packages | --yes | stdin (terminal or none) | typed answer | asks | installs | status
while IFS='|' read -r name packages yes stdin answer asks installs status; do
    read -ra package_list <<<"$packages"
    rm -f "$work/apt.log"
    set +e
    if [ "$stdin" = terminal ]; then
        # The typed line waits in a pipe kept open, as a terminal's input would stay open.
        rm -f "$work/typed"
        mkfifo "$work/typed"
        exec 3<>"$work/typed"
        printf '%s\n' "$answer" >&3
        output=$(PATH="$work/bin:$PATH" script -qec "bash $work/set_up.sh $yes $packages" /dev/null <"$work/typed")
        actual_status=$?
        exec 3>&-
    else
        output=$(PATH="$work/bin:$PATH" bash "$work/set_up.sh" "$yes" "${package_list[@]}" </dev/null 2>&1)
        actual_status=$?
    fi
    set -e
    actual_asks=no
    grep -q 'Install them with apt-get' <<<"$output" && actual_asks=yes
    actual_installs=no
    if [ -f "$work/apt.log" ]; then
        actual_installs=other
        if [ "$(wc -l <"$work/apt.log")" = 2 ] && grep -qx "apt-get .* update -qq" "$work/apt.log" &&
            installs_exactly_the_absent "$(sed -n 2p "$work/apt.log")"; then
            actual_installs=yes
        fi
    fi
    listed=yes
    [ "$packages" = dpkg ] || grep -q "Missing packages: $absent\b" <<<"$output" || listed=no
    if [ "$actual_asks/$actual_installs/$actual_status/$listed" != "$asks/$installs/$status/yes" ]; then
        echo "FAILED $name: asked $actual_asks (want $asks), installed $actual_installs (want $installs)," \
            "status $actual_status (want $status), listed the missing $listed"
        printf '  output: %s\n' "$output"
        [ -f "$work/apt.log" ] && sed 's/^/  log: /' "$work/apt.log"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
done <<CASES
terminal, answer no: nothing installed|$absent dpkg|0|terminal|n|yes|no|1
terminal, answer yes|$absent dpkg|0|terminal|y|yes|yes|0
terminal, Enter takes the default, yes|dpkg $absent|0|terminal||yes|yes|0
terminal with --yes: no question|dpkg $absent|1|terminal||no|yes|0
no terminal (CI): no question|$absent dpkg|0|none||no|yes|0
nothing missing: no apt-get at all|dpkg|0|terminal|n|no|no|0
CASES
[ "$failures" -eq 0 ]
