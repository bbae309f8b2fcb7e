#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every file compiled into the program, the loader that glad generates into the build tree too, is
covered by a Files: stanza of the copyright file that gives the file's own licence: the stanza
that Debian's rules pick for it (the last whose pattern matches its path, relative to the source
tree, or to the build tree for what the build generates) names the licence of the file's
SPDX-License-Identifier or, in a file without one, the holder of its copyright line.

Usage: check_copyright.py COPYRIGHT SOURCE_DIR BINARY_DIR PATH...
(a folder among the PATHs stands for the headers in it)"""

import os
import re
import sys

from debian.copyright import Copyright

# Debian's short names that SPDX spells otherwise.
SPDX_NAMES = {"expat": "mit"}


def spdx(expression):
    """A licence expression in one spelling: SPDX's names, in lower case, spaced alike."""
    words = re.findall(r"[()]|[^\s()]+", expression.lower())
    return " ".join(SPDX_NAMES.get(word, word) for word in words)


def files_of(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in os.walk(path):
                yield from (os.path.join(folder, name) for name in sorted(names)
                            if name.endswith((".h", ".hpp")))
        else:
            yield path


def main(copyright_path, source_dir, binary_dir, *paths):
    with open(copyright_path, encoding="utf-8") as copyright_file:
        copyright = Copyright(copyright_file)
    failures, checked = 0, set()
    for path in files_of(paths):
        path = os.path.realpath(path)
        # The build tree may lie in the source tree: what it holds is named from it.
        for tree in (os.path.realpath(binary_dir), os.path.realpath(source_dir)):
            if path.startswith(tree + os.sep):
                name = os.path.relpath(path, tree)
                break
        else:
            continue
        if name in checked:
            continue
        checked.add(name)
        with open(path, encoding="utf-8", errors="replace") as source:
            head = source.read(4096)
        stated = re.search(r"SPDX-License-Identifier:\s*(.+?)\s*(\*/)?$", head, re.MULTILINE)
        holder = re.search(r"Copyright\s+\([cC]\)\s+[0-9, -]+\s+(.+?)\s*$", head, re.MULTILINE)
        stanza = copyright.find_files_paragraph(name)
        if stanza is None:
            problem = "no Files: stanza covers it"
        elif stated and spdx(stated.group(1)) != spdx(stanza.license.synopsis):
            problem = (f"it is under {stated.group(1)}, but the stanza 'Files: {' '.join(stanza.files)}'"
                       f" gives {stanza.license.synopsis}")
        elif not stated and not holder:
            problem = "it states neither its licence nor its copyright"
        elif not stated and holder.group(1) not in stanza.copyright:
            problem = (f"its copyright is {holder.group(1)}'s, whom the stanza 'Files: "
                       f"{' '.join(stanza.files)}' does not name")
        else:
            continue
        print(f"{name}: {problem}.")
        failures += 1
    if not checked:
        print("No file of the program was given.")
        return 1
    if failures == 0:
        print(f"The {len(checked)} files compiled into the program are each covered by the stanza"
              f" of their own licence in {os.path.basename(copyright_path)}.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
