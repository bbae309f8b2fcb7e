#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the Windows zip holds exactly the files that README.md lists for it, that the
# README.txt inside it lists them too, and that its text files have Windows line ends (CRLF).
#   check_windows_zip_contents.sh README.md ZIP
set -euo pipefail
readme=$1 zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$(basename "$zip" .zip)

# README.md: the block under the zip's path, one "FOLDER/NAME  (comment)" a line.
awk '/^build\/windows\/triangle-rendering-<version>-win64\.zip$/ { block = 1; next }
     block && /^```/ { exit }
     block { sub(/^[ \t]*[^\/]*\//, ""); print $1 }' "$readme" | sort >"$work/readme.md"
# README.txt: the names under its "Files" heading, each indented, with what it is beside it.
(cd "$work" && cmake -E tar xf "$zip")
if [ -f "$work/$folder/README.txt" ]; then
    tr -d '\r' <"$work/$folder/README.txt" |
        awk '/^Files$/ { block = 1; next } block && /^  [^ ]/ { print $1 }' | sort >"$work/readme.txt"
fi
cmake -E tar tf "$zip" | sed "s|^$folder/||" | sort >"$work/zip"

status=0
if [ ! -s "$work/readme.md" ]; then
    echo "$readme lists no files for the zip" >&2
    exit 1
fi
# Compares a list with the zip's members, by name.
compare() {
    local list=$1 name=$2
    if [ ! -s "$list" ]; then
        echo "$name lists no files" >&2
        status=1
        return
    fi
    comm -23 "$list" "$work/zip" | sed "s|^|$(basename "$zip") lacks |; s|\$|, which $name lists|" >&2
    comm -13 "$list" "$work/zip" | sed "s|^|$(basename "$zip") holds |; s|\$|, which $name does not list|" >&2
    cmp -s "$list" "$work/zip" || status=1
}
compare "$work/readme.md" "$(basename "$readme")"
touch "$work/readme.txt"
compare "$work/readme.txt" "its README.txt"
# Notepad before Windows 10 shows a text with bare LFs as one long line.
for text in "$work/$folder"/*.txt; do
    [ -f "$text" ] || continue
    bare=$(grep -c -v $'\r$' "$text" || true)
    if [ "$bare" != 0 ]; then
        echo "$(basename "$zip"): $(basename "$text") has $bare lines that do not end with CRLF" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "$(basename "$zip"): $(paste -sd ' ' "$work/zip"), as the READMEs list, text with CRLF line ends"
exit $status
