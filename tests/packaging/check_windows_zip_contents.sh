#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the Windows zip holds exactly the files of packaging/windows_zip_files.txt, that the
# README.txt inside it lists them too, and that its text files have Windows line ends (CRLF).
#   check_windows_zip_contents.sh packaging/windows_zip_files.txt ZIP
set -euo pipefail
files=$1 zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder=$(basename "$zip" .zip)

# The list: a name at the start of each line but the comments, with what it is beside it.
awk '/^[^# ]/ { print $1 }' "$files" | sort >"$work/files"
# README.txt: the names under its "Files" heading, each indented, with what it is beside it.
(cd "$work" && cmake -E tar xf "$zip")
if [ -f "$work/$folder/README.txt" ]; then
    tr -d '\r' <"$work/$folder/README.txt" |
        awk '/^Files$/ { block = 1; next } block && /^  [^ ]/ { print $1 }' | sort >"$work/readme.txt"
fi
cmake -E tar tf "$zip" | sed "s|^$folder/||" | sort >"$work/zip"

status=0
if [ ! -s "$work/files" ]; then
    echo "$files lists no files for the zip" >&2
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
compare "$work/files" "$(basename "$files")"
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
[ $status -eq 0 ] && echo "$(basename "$zip"): $(paste -sd ' ' "$work/zip"), as its list and README.txt name, text with CRLF line ends"
exit $status
