#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the project in a clean tree as on a machine with only a compiler, CMake,
# GLFW and glad: CMake's system search paths are off and PATH holds nothing else, so no test tool
# can be found. With the tests and tools asked for, the program must build, each missing tool (the
# developer checks' too) must be named with its Debian package on configure, and nothing that needs
# one may be built. With every test tool required, configure must stop instead, naming the first
# missing tool and its package.
set -euo pipefail
source_dir=$1 cmake=$2 make=$3 c_compiler=$4 cxx_compiler=$5 glad=$6 glfw3_dir=$7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The compiler's assembler and linker are part of it; gzip, which packs the manual page, and date,
# which dates the Debian changelog, are on every Debian system.
ln -s "$cmake" "$make" "$glad" "$(command -v as)" "$(command -v ld)" "$(command -v gzip)" "$(command -v date)" \
    "$work/bin/"

PATH=$work/bin "$cmake" -S "$source_dir" -B "$work/build" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" -Dglfw3_DIR="$glfw3_dir" \
    -DTRIANGLE_WARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON -DTRIANGLE_TOOLS=ON -DTRIANGLE_DEVELOPER_CHECKS=ON \
    >"$work/configure.log"
PATH=$work/bin "$cmake" --build "$work/build" --parallel 2 >"$work/build.log"

status=0
# Each package of the test tools' groups whose tools CMake looks for by name (a command, or a CMake
# package), as the table gives them: Python's modules are found with the system's Python, and
# pkg-config's modules only with pkg-config, which is missing here.
while read -r package; do
    if ! grep -qi "install Debian's .*\b$package\b" "$work/configure.log"; then
        echo "configure did not name $package:" >&2
        status=1
    fi
done < <(awk '$1 ~ /^(package|display|test|wayland)$/ && NF >= 3 && !/ (pkg|python):/ { print $2 }' \
    "$source_dir/scripts/packages.txt")
[ -x "$work/build/src/triangle_rendering" ] || { echo "the program was not built" >&2; status=1; }
for left_out in tools/run_headless tools/virtual_keyboard bench/frame_benchmark tests/e2e_test; do
    [ ! -e "$work/build/$left_out" ] || { echo "$left_out was built without its tools" >&2; status=1; }
done
[ $status -eq 0 ] || cat "$work/configure.log" >&2

required=0
PATH=$work/bin "$cmake" -S "$source_dir" -B "$work/required" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" -Dglfw3_DIR="$glfw3_dir" \
    -DBUILD_TESTING=ON -DTRIANGLE_TOOLS=ON -DTRIANGLE_DEVELOPER_CHECKS=ON -DTRIANGLE_REQUIRE_TEST_TOOLS=ON \
    >"$work/required.log" 2>&1 || required=$?
if [ "$required" = 0 ]; then
    echo "configure went on with every test tool required and none of them there" >&2
    status=1
elif ! grep -qE "^  [^ ].* was not found: install Debian's [a-z0-9][a-z0-9.+-]*( and [a-z0-9][a-z0-9.+-]*)?\.$" \
    "$work/required.log"; then
    echo "configure stopped, with every test tool required, without naming the tool and its package:" >&2
    cat "$work/required.log" >&2
    status=1
fi
exit $status
