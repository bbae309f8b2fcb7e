#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the manual page as man would and fails on any warning, or on a missing section.
# Usage: sh check_manual_page.sh MAN PAGE
set -eu
man=$1 page=$2
warnings=$(MANWIDTH=80 "$man" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf 'man warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
text=$(MANWIDTH=80 "$man" -E UTF-8 -l "$page")
for section in NAME SYNOPSIS DESCRIPTION KEYS OUTPUT 'EXIT STATUS' ENVIRONMENT 'SEE ALSO'; do
    if ! printf '%s\n' "$text" | grep -qx "$section"; then
        echo "The manual page has no $section section."
        exit 1
    fi
done
echo "$page renders without warnings, with every section."
