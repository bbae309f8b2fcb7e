#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package afresh into DIR, as the file PACKAGE.
# Usage: sh build_package.sh CPACK CPACK_CONFIG DIR PACKAGE
set -eu
cpack=$1 config=$2 dir=$3 package=$4
rm -rf "$dir"
"$cpack" --config "$config" -G DEB -B "$dir" -D CPACK_DEBIAN_FILE_NAME="$(basename "$package")"
test -f "$package"
