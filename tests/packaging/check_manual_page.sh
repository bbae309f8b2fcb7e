#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the manual page as man would and fails on any warning, on a missing section, or on a
# footer without the version and the date of the latest release in CHANGELOG.md.
# Usage: check_manual_page.sh MAN PAGE VERSION DATE
set -euo pipefail
man=$1 page=$2 version=$3 date=$4
warnings=$(MANWIDTH=80 "$man" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf 'man warns about %s:\n%s\n' "$page" "$warnings"
    exit 1
fi
text=$(MANWIDTH=80 "$man" -E UTF-8 -l "$page")
for section in NAME SYNOPSIS DESCRIPTION KEYS OUTPUT 'EXIT STATUS' ENVIRONMENT 'SEE ALSO'; do
    if ! grep -qx "$section" <<<"$text"; then
        echo "The manual page has no $section section."
        exit 1
    fi
done
footer=$(printf '%s\n' "$text" | tail -n 1)
case $footer in
*"triangle_rendering $version "*" $date "*) ;;
*)
    echo "The manual page's footer, '$footer', does not give version $version of $date."
    exit 1
    ;;
esac
echo "$page renders without warnings, with every section, as version $version of $date."
