#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every file compiled into the program, the loader that glad generates into the build tree too, is
held to a licence and a holder that the copyright file declares for it. A file of the source tree
is covered by the Files: stanza that Debian's rules pick for it (the last whose pattern matches its
path), which gives the licence of the file's SPDX-License-Identifier exactly or, in a file without
one, names the holder of its copyright line. A file the build generates is in no source package,
so no Files: stanza names it: the header paragraph, which summarises the package as a whole,
declares it, its License naming each licence (each term of AND) that the file's identifier gives,
or its Copyright the holder of the file's copyright line.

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


def terms(expression):
    """The licences that an expression joins with AND, each in one spelling."""
    found, depth, term = [], 0, []
    for word in spdx(expression).split(" "):
        depth += (word == "(") - (word == ")")
        if word == "and" and depth == 0:
            found.append(" ".join(term))
            term = []
        else:
            term.append(word)
    return found + [" ".join(term)]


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
        for generated, tree in ((True, os.path.realpath(binary_dir)), (False, os.path.realpath(source_dir))):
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
        if generated:
            stanza, where = copyright.header, "the header paragraph"
        else:
            stanza = copyright.find_files_paragraph(name)
            where = stanza and f"the stanza 'Files: {' '.join(stanza.files)}'"
        if stanza is None:
            problem = "no Files: stanza covers it"
        elif stated and not stanza.license:
            problem = f"it is under {stated.group(1)}, but {where} gives no licence"
        elif stated and generated and not set(terms(stated.group(1))) <= set(terms(stanza.license.synopsis)):
            problem = f"it is under {stated.group(1)}, but {where} gives {stanza.license.synopsis}"
        elif stated and not generated and spdx(stated.group(1)) != spdx(stanza.license.synopsis):
            problem = f"it is under {stated.group(1)}, but {where} gives {stanza.license.synopsis}"
        elif not stated and not holder:
            problem = "it states neither its licence nor its copyright"
        elif not stated and holder.group(1) not in (stanza.copyright or ""):
            problem = f"its copyright is {holder.group(1)}'s, whom {where} does not name"
        else:
            continue
        print(f"{name}: {problem}.")
        failures += 1
    if not checked:
        print("No file of the program was given.")
        return 1
    if failures == 0:
        print(f"The {len(checked)} files compiled into the program are each declared with their own"
              f" licence or holder in {os.path.basename(copyright_path)}.")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
