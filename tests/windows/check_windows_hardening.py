#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that the Windows executable is hardened, as the Debian package's program is: read with
pefile, it asks Windows for address space layout randomisation (a dynamic, high-entropy base, with
the relocations that needs) and for no-execute data, and it holds the stack protector's handler; the
link map shows the program's own code calling that handler; and the tree's compile commands show
every unit compiled with the stack protector and fortified C library calls, at an optimisation
level that lets MinGW-w64 fortify them.

The fortified calls leave no mark of their own on this .exe: MinGW-w64's are inline checks of the
object sizes the compiler knows, and in this program's calls it knows none (built without
_FORTIFY_SOURCE, the .exe is the same, byte for byte). So they are read from how each unit was
compiled.

Usage: check_windows_hardening.py EXE MAP COMPILE_COMMANDS
"""
import json
import os
import re
import shlex
import sys

import pefile

# The message of libssp's __stack_chk_fail, which ends a program whose stack was overwritten.
STACK_SMASHING = b"*** stack smashing detected ***"
# The program's own code, as the link map names its archives (see check_windows_notices.py).
OWN_ARCHIVES = ("objects.a", "libapplication_shell.a", "libscene_rendering.a", "libglad.a")
ASKED_OF_WINDOWS = (("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "a base address of Windows' choosing"),
                    ("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA", "a 64-bit randomised address space"),
                    ("IMAGE_DLLCHARACTERISTICS_NX_COMPAT", "data that cannot be executed"))


def stack_protector_callers(link_map):
    """The objects that the link map says libssp's ssp.o was taken in for, to give __stack_chk_fail."""
    callers = []
    lines = link_map.splitlines()
    for index, line in enumerate(lines[:-1]):
        if re.match(r"\S+/libssp\.a\(ssp\.o\)$", line):
            match = re.match(r"\s+(\S+)\((\S+)\) \(__stack_chk_fail\)$", lines[index + 1])
            if match:
                callers.append((os.path.basename(match.group(1)), match.group(2)))
    return callers


def compile_flags(entry):
    """What the last of a unit's options says of the stack protector, _FORTIFY_SOURCE and the
    optimisation level."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    protector, fortify, optimise = None, None, "-O0"
    for word in words:
        if re.fullmatch(r"-f(no-)?stack-protector(-[a-z]+)?", word):
            protector = word
        elif word == "-U_FORTIFY_SOURCE":
            fortify = None
        elif match := re.fullmatch(r"-D_FORTIFY_SOURCE(?:=(\d+))?", word):
            fortify = int(match.group(1) or 1)
        elif re.fullmatch(r"-O.*", word):
            optimise = word
    return protector, fortify, optimise


def main():
    exe, map_path, commands_path = sys.argv[1:4]
    failures = []

    def fail(message):
        failures.append(message)
        print(f"Not hardened: {message}", file=sys.stderr)

    pe = pefile.PE(exe)
    for flag, what in ASKED_OF_WINDOWS:
        if not pe.OPTIONAL_HEADER.DllCharacteristics & pefile.DLL_CHARACTERISTICS[flag]:
            fail(f"{os.path.basename(exe)} does not ask for {what} ({flag})")
    if not getattr(pe, "DIRECTORY_ENTRY_BASERELOC", None):
        fail(f"{os.path.basename(exe)} has no relocations, so Windows cannot move it")
    if not any(STACK_SMASHING in section.get_data() for section in pe.sections):
        fail(f"{os.path.basename(exe)} does not hold the stack protector's handler ('{STACK_SMASHING.decode()}')")

    with open(map_path, encoding="utf-8") as map_file:
        callers = stack_protector_callers(map_file.read())
    if not any(archive in OWN_ARCHIVES for archive, _ in callers):
        fail(f"the link map {map_path} shows no code of the program's calling __stack_chk_fail "
             f"(libssp's ssp.o taken in for: {callers or 'nothing'})")

    with open(commands_path, encoding="utf-8") as commands_file:
        units = json.load(commands_file)
    if not units:
        fail(f"{commands_path} lists no unit")
    for entry in units:
        protector, fortify, optimise = compile_flags(entry)
        unit = entry["file"]
        if protector != "-fstack-protector-strong":
            fail(f"{unit} is compiled with {protector or 'no stack protector'}, not -fstack-protector-strong")
        if not fortify or fortify < 2:
            fail(f"{unit} is compiled with _FORTIFY_SOURCE={fortify or 'unset'}, not 2 or more")
        if optimise == "-O0":
            fail(f"{unit} is compiled at {optimise}, where MinGW-w64 fortifies no call")

    if failures:
        return 1
    print(f"{os.path.basename(exe)}: a dynamic, high-entropy base with relocations, no-execute data, the "
          f"stack protector's handler, called by {', '.join(f'{a}({o})' for a, o in callers)}; "
          f"{len(units)} units compiled with -fstack-protector-strong and _FORTIFY_SOURCE=2 or more, optimised")
    return 0


if __name__ == "__main__":
    sys.exit(main())
