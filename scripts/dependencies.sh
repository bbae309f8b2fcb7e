# SPDX-License-Identifier: MIT
# Sourced by the scripts: installs the Debian or Ubuntu packages they need, only those missing,
# and builds the project. The package lists are read by the scripts that source it.
# shellcheck shell=bash disable=SC2034

# The program alone.
build_packages=(cmake g++ make python3-glad libglfw3-dev)
# The Debian package, beside the program: dpkg-shlibdeps finds its dependencies.
package_packages=(dpkg-dev)
# The headless runner and the tests: a private X server, Mesa's software renderer, and the
# libraries of the harness's X11 back end.
display_packages=(xvfb libgl1-mesa-dri libglx-mesa0 libx11-dev libxtst-dev libpng-dev)
# The test suite (clang for its second compiler), the checks of the scripts, and those of the
# Debian package (hardening-check is in devscripts) and its metadata (appstreamcli in appstream),
# and PIL to compare the headless run's picture.
test_packages=(libgtest-dev apitrace valgrind clang clang-format clang-tidy shellcheck git
               dpkg-dev lintian devscripts desktop-file-utils appstream man-db python3-pil)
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
# Running the Windows build: Wine's loader and server, on Xvfb with Mesa's GLX.
wine_packages=(wine wine64 xvfb libgl1-mesa-dri libglx-mesa0)
# The Debian 13 chroot of scripts/test, on a machine of an older release: mmdebstrap builds it,
# and mount (util-linux) mounts what the legs need in it.
chroot_packages=(mmdebstrap mount)

# Set by --yes: install what is missing without asking.
assume_yes=0

# What dpkg says of PACKAGE: installed, config-files, not-installed...; empty when it knows none.
package_status() {
    dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true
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
    as_root apt-get -o DPkg::Lock::Timeout=300 update -qq
    as_root apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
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
# already: the time of the last commit of the checkout at ROOT or, outside a checkout, midnight
# UTC of the latest release in CHANGELOG.md. Two builds of one commit then give the same bytes.
export_source_date_epoch() {
    local root=$1 top release_date
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null || true)
        if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(cd "$root" && pwd -P)" ]; then
            SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
        else
            release_date=$(cmake -DCHANGELOG="$root/CHANGELOG.md" -P "$root/cmake/changelog.cmake")
            SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s)
        fi
    fi
    export SOURCE_DATE_EPOCH
}

# Configures the build of PRESET, into build/PRESET, with the given extra options.
configure_project() {
    local root=$1 preset=$2
    shift 2
    (cd "$root" && cmake --preset "$preset" "$@")
}

# Builds the build of PRESET: all of it, or only the targets named.
build_targets() {
    local root=$1 preset=$2
    shift 2
    (cd "$root" && cmake --build --preset "$preset" --parallel "$(nproc)" ${1:+--target "$@"})
}

# Configures the build of PRESET with the given extra options and builds all of it.
build_project() {
    configure_project "$@"
    build_targets "$1" "$2"
}
