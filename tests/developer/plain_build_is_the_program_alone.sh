#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the project as the README's shortest build does, with no option, on this
# machine where every test tool is present: only the program is built, none of the tests, the
# harness, the tools or the benchmark.
# Usage: plain_build_is_the_program_alone.sh SOURCE_DIR CMAKE CMAKE_OPTION...   (the compilers, GLFW)
set -euo pipefail
source_dir=$1 cmake=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! { "$cmake" -S "$source_dir" -B "$work/build" "$@" && "$cmake" --build "$work/build" --parallel 2; } \
    >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
status=0
[ -x "$work/build/src/triangle_rendering" ] || { echo "the program was not built" >&2; status=1; }
for left_out in tests tools bench; do
    [ ! -e "$work/build/$left_out" ] || { echo "$left_out/ was configured in a plain build" >&2; status=1; }
done
exit $status
