#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package with scripts/package, the command people and CI use, installing
# nothing, and checks that it made PACKAGE and named it on its last line.
# Usage: sh build_package.sh SOURCE_DIR PACKAGE
set -eu
source_dir=$1 package=$2
output=$("$source_dir/scripts/package" --no-install)
printf '%s\n' "$output"
last=$(printf '%s\n' "$output" | tail -n 1)
if [ "$last" != "$package" ] || [ ! -f "$package" ]; then
    echo "scripts/package ended with '$last', not with the package $package."
    exit 1
fi
