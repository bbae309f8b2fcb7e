# SPDX-License-Identifier: MIT
# Sourced by the scripts: installs the Debian or Ubuntu packages they need, only those missing, from
# the groups of scripts/packages.txt; and what else the scripts share.
# shellcheck shell=bash

# The table of the packages, their groups, and the tools CMake finds in them.
package_table=$(dirname "${BASH_SOURCE[0]}")/packages.txt

# Every group of scripts/packages.txt, a line each.
package_groups() {
    awk '$1 !~ /^#/ && NF >= 2 && !seen[$1]++ { print $1 }' "$package_table"
}

# The packages of the groups named (scripts/packages.txt), a line each, each once, in the table's
# order.
packages_of() {
    awk -v groups=" $* " '$1 !~ /^#/ && NF >= 2 && index(groups, " " $1 " ") && !seen[$2]++ { print $2 }' \
        "$package_table"
}

# Says what was wrong with the command line, if given, and the Usage lines of the header comment of
# the script that sourced this file; exits 2.
usage() {
    [ $# -eq 0 ] || echo "scripts/${0##*/}: $*" >&2
    sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/{/^$/!p}' "$0" | sed 's/^Usage:/usage:/' >&2
    exit 2
}

# Set by --yes: install what is missing without asking.
assume_yes=0

# What dpkg says of PACKAGE: installed, config-files, not-installed...; empty when it knows none.
package_status() {
    dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true
}

# The version of PACKAGE that is installed, or else the one apt would install; empty when apt
# knows none.
package_version() {
    local version
    if [ "$(package_status "$1")" = installed ]; then
        dpkg-query -W -f='${Version}' "$1"
    elif command -v apt-cache >/dev/null; then
        version=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^  Candidate: //p')
        [ "$version" = '(none)' ] || echo "$version"
    fi
}

# The upstream part of package_version: without Debian's epoch and revision (3.3.8, 1.10.1).
upstream_version() {
    package_version "$1" | sed 's/^[0-9]*://; s/-[^-]*$//'
}

# Fetches apt's package lists (before an install, or where apt has none yet, as in a fresh
# container, so that it knows what it would install).
update_package_lists() {
    if ! as_root apt-get -o DPkg::Lock::Timeout=300 update -qq; then
        echo "apt-get could not update its package lists, so nothing was installed (apt's message is above)." >&2
        exit 1
    fi
}

# The package that holds the file at PATH, as dpkg knows it (the path tried with and without
# /usr, and with its links followed); empty when none does.
package_of_file() {
    local candidate owner
    for candidate in "$1" "/usr$1" "${1#/usr}" "$(readlink -f "$1")"; do
        # "libfoo1:amd64: /usr/lib/...", or several packages before the path, comma-separated.
        owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | sed 's/: .*//; s/,.*//; s/:.*//') || true
        if [ -n "$owner" ]; then
            echo "$owner"
            return
        fi
    done
}

# A bare environment (env -i) has neither PATH nor HOME, and bash's own PATH, which it does not
# pass on, ends in the current folder: what the scripts start (dpkg-buildpackage, git, Wine) gets
# the usual PATH, and the user's home as passwd has it.
[[ $(declare -p PATH) == 'declare -x'* ]] || export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}

# A command that fails and stops the script says so, with where it stands, before the script
# exits: in functions and subshells too (errtrace). Only one line per failure: a subshell that
# reports (a function's command, in a command substitution) notes so in a file that subshells
# share, and the command that ran the subshell then says nothing more.
set -o errtrace
failure_note=$(mktemp)
exec {failure_note_fd}<>"$failure_note"
rm -f "$failure_note"
report_failure() {
    local status=$1 statuses=$2 command=$BASH_COMMAND noted
    noted=$(cat "/dev/fd/$failure_note_fd")
    : >"/dev/fd/$failure_note_fd"
    # Where the failure does not stop the script (set +e), it is the script's to handle.
    [[ $- == *e* ]] || return 0
    # shellcheck disable=SC2016 # a command substitution, as written
    if [ -n "$noted" ] && [[ $command == *'$('* || $command == '('* || $statuses == *' '* ]]; then
        return 0
    fi
    local what="exit status $status" frame calls=
    # A function that failed by its return is reported at the line that called it.
    [[ $command == return* ]] && command="the function called there, which ended with: $command"
    [[ $statuses == *' '* ]] && what="exit statuses $statuses of the pipeline ending in"
    # The functions it was in, innermost first, each with the place it was called from.
    for ((frame = 1; frame < ${#FUNCNAME[@]} - 1; frame++)); do
        calls+=", in ${FUNCNAME[frame]} called at ${BASH_SOURCE[frame + 1]}:${BASH_LINENO[frame]}"
    done
    echo "${0##*/}: failed at ${BASH_SOURCE[1]}:${BASH_LINENO[0]} ($what): $command${calls}" >&2
    [ "$BASH_SUBSHELL" = 0 ] || echo reported >"/dev/fd/$failure_note_fd"
}
trap 'report_failure "$?" "${PIPESTATUS[*]}"' ERR

# Installs what is missing of the named packages with apt, after listing them. Asks first when
# standard input is a terminal, unless --yes was given.
require_packages() {
    local missing=() package answer
    for package in "$@"; do
        [ "$(package_status "$package")" = installed ] || [[ " ${missing[*]} " == *" $package "* ]] ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
        echo "This is not a Debian or Ubuntu machine. Install these (or your system's" >&2
        echo "equivalents) and run again: ${missing[*]}" >&2
        exit 1
    fi
    echo "Missing packages: ${missing[*]}"
    if [ "$assume_yes" != 1 ] && [ -t 0 ]; then
        read -r -p "Install them with apt-get$( [ "$(id -u)" -eq 0 ] || echo ' through sudo')? [Y/n] " answer
        case $answer in
        '' | [yY] | [yY][eE][sS]) ;;
        *)
            echo "Nothing installed. Install them and run again, or run with --yes." >&2
            exit 1
            ;;
        esac
    fi
    update_package_lists
    if ! as_root apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"; then
        echo "apt-get could not install the missing packages (apt's message is above)." >&2
        exit 1
    fi
}

# Runs a command as root: directly when root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive "$@"
    elif command -v sudo >/dev/null; then
        sudo DEBIAN_FRONTEND=noninteractive "$@"
    else
        echo "Run as root, or install sudo, to run: $*" >&2
        exit 1
    fi
}

# Exports SOURCE_DATE_EPOCH, the time that builds stamp on what they pack, unless it is set
# already: the time of the last commit of the checkout at ROOT or, outside a checkout, that of
# the latest release in debian/changelog. Two builds of one commit then give the same bytes.
export_source_date_epoch() {
    local root=$1 top
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null || true)
        if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(cd "$root" && pwd -P)" ]; then
            SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
        else
            SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
        fi
    fi
    export SOURCE_DATE_EPOCH
}
