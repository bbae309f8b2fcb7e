#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the value of KEY in the [Desktop Entry] group of the desktop entry FILE; nothing when the
# group has no such key. The one reader of desktop entries, for the install's check and the
# end-to-end test of the window's class.
# Usage: desktop_entry_value.sh FILE KEY
exec awk -v key="$2" '/^\[/ { in_entry = ($0 == "[Desktop Entry]") }
                      in_entry && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
