# SPDX-License-Identifier: MIT
# Sourced by the scripts: installs the Debian or Ubuntu packages they need, only those missing,
# and builds the project. The package lists are read by the scripts that source it.
# shellcheck shell=bash disable=SC2034

# The program alone.
build_packages=(cmake g++ make python3-glad libglfw3-dev)
# The Debian package, beside the program: dpkg-buildpackage and debhelper build it as Debian
# builds its packages (debian/control's Build-Depends are the program's build_packages and
# debhelper; dpkg-buildpackage asks for build-essential too).
package_packages=(build-essential dpkg-dev debhelper)
# The headless runner and the tests: a private X server, Mesa's software renderer, and the
# libraries of the harness's X11 back end.
display_packages=(xvfb libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libpng-dev)
# The test suite (clang for its second compiler), the checks of the scripts (jq reads the legs from
# the presets; bubblewrap enters the chroots of their tests), and those of the Debian package
# (hardening-check is in devscripts) and its metadata (appstreamcli in appstream; python3-debian
# reads the copyright file), and PIL to compare the headless run's picture.
test_packages=(libgtest-dev apitrace valgrind clang clang-format clang-tidy shellcheck git jq bubblewrap
               dpkg-dev lintian devscripts desktop-file-utils appstream man-db python3-debian python3-pil)
# The Windows cross-build: MinGW-w64 (POSIX threads), the host's glad, dpkg-dev to unpack
# GLFW's Debian source (apt-get source), rsvg-convert and icoutils to make the program's icon from
# its SVG, and pefile, with which the checks read the .exe back.
windows_packages=(cmake make python3-glad g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64 dpkg-dev librsvg2-bin icoutils python3-pefile)
# The Wayland tests: a headless sway with grim to read windows back, Mesa's EGL, the libraries
# of the virtual keyboard (found through pkg-config), and libdecor's plugin, without which
# libdecor complains on stderr.
wayland_packages=(sway grim libegl-mesa0 libgl1-mesa-dri pkg-config libwayland-dev libxkbcommon-dev
                  libdecor-0-plugin-1-cairo nlohmann-json3-dev)
# The Wayland tests under gnome-shell (TRIANGLE_TEST_COMPOSITOR=gnome-shell; 48, Debian 13), beside
# wayland_packages: the shell with its schemas and GNOME's own settings, GDBus, a session bus (and
# the stand-in system bus), PipeWire and WirePlumber for mutter's screen casts, GStreamer's
# pipewiresrc, videocrop, videoconvert and pngenc to read them, PipeWire's library for the frame
# recorder, and libdecor's GTK plugin, the frame GNOME users get.
gnome_shell_packages=(gnome-shell gnome-shell-common gsettings-desktop-schemas libglib2.0-dev dbus-daemon pipewire
                      wireplumber libpipewire-0.3-dev gstreamer1.0-tools gstreamer1.0-pipewire
                      gstreamer1.0-plugins-base gstreamer1.0-plugins-good libdecor-0-plugin-1-gtk)
# The Wayland tests under kwin (TRIANGLE_TEST_COMPOSITOR=kwin), Debian 13's: kwin in windowed mode
# on Xvfb, its Breeze decoration for the title bar's close button, kscreen-doctor with Qt's
# Wayland platform to set output scales, kwin's protocols for the fake input tool, a D-Bus daemon
# for its private bus and GLib's GDBus to speak to it, and X's DAMAGE to record its outputs' frames.
kwin_packages=(kwin-wayland kwin-style-breeze libkscreen-bin qt6-wayland plasma-wayland-protocols dbus-daemon
               libglib2.0-dev xvfb libxdamage-dev)
# Running the Windows build: Wine's loader and server, on Xvfb with Mesa's GLX.
wine_packages=(wine wine64 xvfb libgl1-mesa-dri libglx-mesa0)
# The testbed of the Debian package's own tests (debian/tests), a chroot of the machine's release:
# autopkgtest and dpkg-dev (its dpkg-source takes in the tests' source tree), what the tests'
# Depends name beside the package, and the package's run-time dependencies (libc6, libgcc-s1 and
# libstdc++6 are in every chroot), so that a run there installs the package alone and fetches
# nothing.
testbed_packages=(autopkgtest dpkg-dev xvfb xdotool python3-pil libgl1-mesa-dri libglfw3 libgl1)
# The Debian 13 chroot of scripts/test, on a machine of an older release: mmdebstrap builds it,
# and bubblewrap enters it.
chroot_packages=(mmdebstrap bubblewrap)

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
        [ "$(package_status "$package")" = installed ] || missing+=("$package")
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
