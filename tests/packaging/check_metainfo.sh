#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The AppStream metainfo passes appstreamcli's validation, and holds what a software centre shows,
# which the validation does not ask for: a summary, a description with the keys, the screenshot,
# the licences, and the latest release of debian/changelog with its date.
# Usage: check_metainfo.sh APPSTREAMCLI METAINFO VERSION DATE "KEY..."
set -euo pipefail
appstreamcli=$1 metainfo=$2 version=$3 date=$4 keys=$5
"$appstreamcli" validate --no-net --explain "$metainfo"

failures=0
# Fails, naming WHAT, unless a line of the metainfo matches the extended regular expression.
expect() {
    if ! grep -Eq "$2" "$metainfo"; then
        echo "The metainfo has no $1."
        failures=$((failures + 1))
    fi
}
expect summary '<summary>[^<]+</summary>'
expect "description of the component" '^  <description>'
for key in $keys; do
    expect "key $key in its description" "<li>${key}[ ,:]"
done
expect screenshot '<screenshot type="default">'
expect "screenshot image" '<image type="source"[^>]*>[^<]+</image>'
expect "metadata licence" '<metadata_license>[^<]+</metadata_license>'
expect "project licence" '<project_license>[^<]+</project_license>'
first=$(grep -m 1 '<release ' "$metainfo" | sed 's/^ *//')
if [ "$first" != "<release version=\"$version\" date=\"$date\">" ]; then
    echo "The metainfo's first release is '$first', not $version of $date."
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
