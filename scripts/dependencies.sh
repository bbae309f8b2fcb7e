# Sourced by the scripts: installs the Debian or Ubuntu packages they need, only those missing.

build_packages=(cmake g++ make python3-glad libglfw3-dev libx11-dev libxtst-dev libpng-dev)
# A private X server and Mesa's software renderer, for the headless run and the tests.
display_packages=(xvfb libgl1-mesa-dri libglx-mesa0)
test_packages=(libgtest-dev apitrace valgrind clang clang-format clang-tidy dpkg-dev)
# The Windows cross-build: MinGW-w64 (POSIX threads), the host's glad, and dpkg-dev to unpack
# GLFW's Debian source.
windows_packages=(cmake make python3-glad g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64 dpkg-dev)
# Running the Windows build: Wine's loader and server, on Xvfb with Mesa's GLX.
wine_packages=(wine wine64 xvfb libgl1-mesa-dri libglx-mesa0)

# Installs what is missing of the named packages, or stops with a list of what to install.
require_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
        echo "This is not a Debian or Ubuntu machine. Install these (or your system's" >&2
        echo "equivalents) and run again: ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

# Configures and builds everything into build/NAME, warnings as errors, as the preset NAME does
# (plain options here, for CMake versions without presets).
build_project() {
    local root=$1 name=$2
    shift 2
    cmake -S "$root" -B "$root/build/$name" -DTRIANGLE_WARNINGS_AS_ERRORS=ON "$@"
    cmake --build "$root/build/$name" --parallel "$(nproc)"
}
