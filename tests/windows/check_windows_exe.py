#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks a Windows executable, read with pefile: a windowed (GUI-subsystem) program that imports
no DLL but Windows' own, so that it runs from the zip on a bare Windows, with its icon, its
version information for VERSION and the window's TITLE, and its manifest.

Usage: check_windows_exe.py EXE VERSION TITLE   (VERSION: the project's, as 1.2.3)
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

# DLLs every Windows has in its system directory, lower case.
WINDOWS_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "advapi32.dll", "ole32.dll",
    "oleaut32.dll", "msvcrt.dll", "ucrtbase.dll", "opengl32.dll", "winmm.dll", "imm32.dll",
    "dwmapi.dll", "shcore.dll", "ntdll.dll",
}
# Windows 7, 8, 8.1, and 10 and 11: without these, Windows reports itself to the program as 8.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def resource_data(pe, resource_type):
    """The data of each resource of RESOURCE_TYPE, in every language."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != resource_type:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                yield pe.get_data(entry.OffsetToData, entry.Size)


def icon_sizes(pe):
    """The widths of the images of the first icon group (0 in the group stands for 256)."""
    for group in resource_data(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"]):
        _, _, count = struct.unpack_from("<HHH", group)
        return sorted(group[6 + 14 * i] or 256 for i in range(count))
    return []


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return strings


def check_manifest(pe, fail):
    manifests = list(resource_data(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]))
    if len(manifests) != 1:
        fail(f"it holds {len(manifests)} manifests, not one")
        return
    root = ElementTree.fromstring(manifests[0])
    levels = root.findall(f".//{ASM_V3}requestedExecutionLevel")
    if [(level.get("level"), level.get("uiAccess")) for level in levels] != [("asInvoker", "false")]:
        fail("its manifest does not ask, once, to run as the user who starts it (asInvoker, no uiAccess):"
             f" {[level.attrib for level in levels]}")
    named = {os.get("Id") for os in root.findall(f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                                                 f"{COMPATIBILITY}supportedOS")}
    if named != SUPPORTED_OS:
        fail(f"its manifest names the supported Windows {sorted(named)}, not 7 to 11 {sorted(SUPPORTED_OS)}")
    settings = f"{ASM_V3}application/{ASM_V3}windowsSettings/"
    awareness = [element.text for element in root.findall(f"{settings}{SETTINGS_2016}dpiAwareness")]
    aware = [element.text for element in root.findall(f"{settings}{SETTINGS_2005}dpiAware")]
    # What GLFW asks for: per-monitor v2, else per-monitor; and true/pm for Windows before 10 1607.
    if awareness != ["PerMonitorV2, PerMonitor"] or aware != ["true/pm"]:
        fail(f"its manifest does not state once the per-monitor v2 DPI awareness that GLFW sets: "
             f"dpiAwareness {awareness}, dpiAware {aware}")


def main():
    exe, version, title = sys.argv[1:4]
    failures = []

    def fail(message):
        failures.append(message)
        print(f"{exe}: {message}", file=sys.stderr)

    pe = pefile.PE(exe)
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
        fail(f"its subsystem is {pefile.SUBSYSTEM_TYPE.get(pe.OPTIONAL_HEADER.Subsystem)}, not Windows GUI")

    imports = [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    if not imports:
        fail("it imports no DLL")
    for dll in imports:
        if dll.lower() not in WINDOWS_DLLS:
            fail(f"it imports {dll}, which is not one of Windows' own DLLs")

    sizes = icon_sizes(pe)
    for size in (16, 32, 48, 256):
        if size not in sizes:
            fail(f"its icon has no {size} x {size} image (it has: {sizes})")

    # The fixed part's numbers: major and minor, then patch and 0, in two 32-bit halves each.
    major, minor, patch = (int(number) for number in version.split("."))
    expected = ((major << 16) | minor, patch << 16)
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    for which in ("File", "Product"):
        found = (getattr(fixed, f"{which}VersionMS"), getattr(fixed, f"{which}VersionLS")) if fixed else None
        if found != expected:
            fail(f"its version information's {which.lower()} version is not {version}.0: {found}")
    strings = version_strings(pe)
    for key, value in (("FileVersion", version), ("ProductVersion", version),
                       ("FileDescription", title), ("ProductName", title),
                       ("OriginalFilename", "triangle_rendering.exe")):
        if strings.get(key) != value:
            fail(f"its version information's {key} is {strings.get(key)!r}, not {value!r}")

    check_manifest(pe, fail)

    if failures:
        return 1
    print(f"{exe.rsplit('/', 1)[-1]}: Windows GUI subsystem; imports only {' '.join(imports)}; an icon of "
          f"{' '.join(map(str, sizes))} pixels, version {version}; a manifest for Windows 7 to 11, run as the "
          "invoker, per-monitor v2 DPI aware")
    return 0


if __name__ == "__main__":
    sys.exit(main())
