#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a Windows executable from its PE headers: a windowed (GUI-subsystem) program that
# imports no DLL but Windows' own, so that it runs from the zip on a bare Windows.
#   check_windows_exe.sh OBJDUMP EXE    (OBJDUMP: MinGW-w64's, e.g. x86_64-w64-mingw32-objdump)
set -euo pipefail
objdump=$1 exe=$2

# DLLs every Windows has in its system directory, lower case.
windows_dlls=(kernel32.dll user32.dll gdi32.dll shell32.dll advapi32.dll ole32.dll oleaut32.dll
              msvcrt.dll ucrtbase.dll opengl32.dll winmm.dll imm32.dll dwmapi.dll shcore.dll ntdll.dll)

headers=$("$objdump" -p "$exe")
status=0

subsystem=$(sed -n 's/^Subsystem[[:space:]]*//p' <<<"$headers")
if [[ $subsystem != *"(Windows GUI)" ]]; then
    echo "$exe: subsystem is '$subsystem', not Windows GUI" >&2
    status=1
fi

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
if [ -z "$imports" ]; then
    echo "$exe: no imported DLL found in its headers" >&2
    status=1
fi
while read -r dll; do
    [ -n "$dll" ] || continue
    if [[ " ${windows_dlls[*]} " != *" ${dll,,} "* ]]; then
        echo "$exe: imports $dll, which is not one of Windows' own DLLs" >&2
        status=1
    fi
done <<<"$imports"

[ $status -eq 0 ] && echo "$(basename "$exe"): Windows GUI subsystem; imports only $(paste -sd " " <<<"$imports")"
exit $status
