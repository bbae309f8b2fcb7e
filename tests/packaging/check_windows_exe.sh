#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a Windows executable from its PE headers and resources: a windowed (GUI-subsystem)
# program that imports no DLL but Windows' own, so that it runs from the zip on a bare Windows,
# with its icon, its version information and its manifest.
#   check_windows_exe.sh OBJDUMP EXE VERSION
#     OBJDUMP: MinGW-w64's (x86_64-w64-mingw32-objdump); VERSION: the project's, as 1.2.3.
#     The resources are read with icoutils' wrestool and icotool.
set -euo pipefail
objdump=$1 exe=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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


# The icon: one group, with the small sizes and the large one Explorer shows.
if ! wrestool -x --type=14 --output="$work/icon.ico" "$exe" 2>"$work/wrestool.log" || [ ! -s "$work/icon.ico" ]; then
    echo "$exe: no icon among its resources" >&2
    status=1
else
    sizes=$(icotool --list "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | paste -sd " ")
    for size in 16 32 48 256; do
        if [[ " $sizes " != *" $size "* ]]; then
            echo "$exe: its icon has no $size x $size image (it has: $sizes)" >&2
            status=1
        fi
    done
fi

# The version information: the fixed part's numbers (after the signature FEEF04BD, the file
# version as minor, major, then build, patch, each 16 bits) and the strings.
wrestool -x --raw --type=16 "$exe" >"$work/version.res" 2>/dev/null || true
IFS=. read -r major minor patch <<<"$version"
fixed=$(od -An -v -t x1 "$work/version.res" | tr -s ' \n' ' ' |
        sed -n 's/.* bd 04 ef fe 00 00 01 00 \(\([0-9a-f][0-9a-f] \)\{8\}\).*/\1/p')
printf -v expected '%02x 00 %02x 00 00 00 %02x 00 ' "$minor" "$major" "$patch"
if [ "$fixed" != "$expected" ]; then
    echo "$exe: its version information's file version is not $version (bytes: '$fixed')" >&2
    status=1
fi
strings=$(strings -el "$work/version.res" | paste -sd "|")
for pair in "FileVersion|$version" "ProductVersion|$version" "ProductName|OpenGL Triangle Rendering" \
            "OriginalFilename|triangle_rendering.exe"; do
    if [[ "|$strings|" != *"|$pair|"* ]]; then
        echo "$exe: its version information lacks ${pair%%|*} = ${pair#*|}" >&2
        status=1
    fi
done

# The manifest: the Windows versions from 7 to 11, and GLFW's DPI awareness, stated once.
manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null | tr -d '\r' || true)
[ -n "$manifest" ] || echo "$exe: no manifest among its resources" >&2
for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
          1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    if ! grep -q "<supportedOS Id=\"{$os}\"/>" <<<"$manifest"; then
        echo "$exe: its manifest does not name the supported Windows {$os}" >&2
        status=1
    fi
done
if [ "$(grep -c '<dpiAwareness[ >]' <<<"$manifest")" != 1 ] ||
    ! grep -q '>PerMonitorV2, PerMonitor</dpiAwareness>' <<<"$manifest"; then
    echo "$exe: its manifest does not state once the per-monitor v2 DPI awareness that GLFW sets" >&2
    status=1
fi

[ $status -eq 0 ] && echo "$(basename "$exe"): Windows GUI subsystem; imports only $(paste -sd " " <<<"$imports");" \
    "an icon of $sizes pixels, version $version, a manifest for Windows 7 to 11, per-monitor v2 DPI aware"
exit $status
