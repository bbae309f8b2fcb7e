#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the manual page as man would and fails on any warning, on a missing section, on a
# footer without the version and the date of the latest release in debian/changelog, or on keys
# and exit statuses other than the program's: those its KEYS and EXIT STATUS sections list, one
# tag (.TP) each.
# Usage: check_manual_page.sh MAN PAGE VERSION DATE "KEY..." "STATUS..."
set -euo pipefail
man=$1 page=$2 version=$3 date=$4 keys=$5 statuses=$6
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

# The tags of the section SECTION, sorted, on one line.
tags() {
    awk -v section="$1" '/^\.SH / { name = substr($0, 5); gsub(/"/, "", name) }
                         previous == ".TP" && name == section { sub(/^\.[BIR]+ /, ""); print }
                         { previous = $0 }' "$page" | sort | paste -sd ' ' -
}
sorted() { tr ' ' '\n' <<<"$1" | sort | paste -sd ' ' -; }
failures=0
if [ "$(tags KEYS)" != "$(sorted "$keys")" ]; then
    echo "The manual page's KEYS are '$(tags KEYS)', not the program's: $keys."
    failures=1
fi
if [ "$(tags 'EXIT STATUS')" != "$(sorted "$statuses")" ]; then
    echo "The manual page's EXIT STATUS lists '$(tags 'EXIT STATUS')', not the program's: $statuses."
    failures=1
fi
[ "$failures" = 0 ]
echo "$page renders without warnings, with every section, as version $version of $date, with the" \
    "keys $keys and the exit statuses $statuses."
