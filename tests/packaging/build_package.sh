#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with scripts/package, the command people and CI use, installing
# nothing, checks that it named the package it made on its last line, and copies it to PACKAGE,
# whose file name it must have. With --source, the source package: PACKAGE is its .dsc, copied
# with the files it lists.
# Usage: build_package.sh SOURCE_DIR PACKAGE [--source]
set -euo pipefail
source_dir=$1 package=$2
output=$("$source_dir/scripts/package" --no-install "${@:3}")
printf '%s\n' "$output"
last=$(tail -n 1 <<<"$output")
if [ "$(basename "$last")" != "$(basename "$package")" ] || [ ! -f "$last" ]; then
    echo "scripts/package ended with '$last', not with a package named $(basename "$package")."
    exit 1
fi
mkdir -p "$(dirname "$package")"
case $last in
*.dsc) dcmd cp "$last" "$(dirname "$package")/" ;;
*) cp "$last" "$package" ;;
esac
