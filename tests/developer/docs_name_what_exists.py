#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The names the README and docs/ use, held to the tree: every TRIANGLE_* option or variable,
every leg (named with --legs, as "the `X` leg" or in the legs' table), every preset (--preset X),
every CTest label (label `X`) and every compositor (TRIANGLE_TEST_COMPOSITOR=X) must exist, and
every link to a file of the tree, and to a heading in it, must lead somewhere.

Usage: docs_name_what_exists.py SOURCE_DIR"""

import glob
import json
import os
import re
import sys


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def tree_files(root):
    """The tree's own files, but the docs themselves and what is built or cached."""
    for folder, folders, names in os.walk(root):
        folders[:] = [name for name in folders if name not in (".git", "build", "docs") and
                      not (folder == root and name.startswith("."))] if folder == root else \
            [name for name in folders if name != "build"]
        for name in names:
            path = os.path.join(folder, name)
            if path != os.path.join(root, "README.md") and not name.endswith((".png", ".deb")):
                yield path


def heading_anchor(heading):
    """The anchor a Markdown renderer gives a heading, as GitHub makes it."""
    anchor = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return anchor.replace(" ", "-")


def main(root):
    presets = json.loads(read(os.path.join(root, "CMakePresets.json")))
    preset_names = {preset["name"] for kind in ("configurePresets", "buildPresets", "testPresets",
                                                "workflowPresets") for preset in presets.get(kind, [])}
    script_legs = re.search(r"^script_legs=\(([^)]*)\)", read(os.path.join(root, "scripts", "test")), re.M)
    legs = {preset["name"] for preset in presets["workflowPresets"]
            if "triangle_rendering" in preset.get("vendor", {})}
    legs |= set(script_legs.group(1).split()) if script_legs else set()
    compositors = set(re.findall(r'^\s*\{"([a-z-]+)", ', read(os.path.join(root, "tools", "harness",
                                                                            "wayland_display.cpp")), re.M))
    files = [path for path in tree_files(root) if os.path.isfile(path)]
    labels = set()
    for path in files:
        if path.endswith(("CMakeLists.txt", ".cmake")):
            for found in re.findall(r"LABELS\s+\"?([\w;${}]+)", read(path)):
                labels |= {label for label in found.split(";") if label and "$" not in label}
    tree_text = "\n".join(read(path) for path in files
                          if not path.endswith((".json", ".xml", ".gvariant", ".txt")) or path.endswith(("Presets.json",
                                                                                                         "CMakeLists.txt")))

    problems = []
    documents = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    anchors = {}
    for document in documents:
        anchors[os.path.realpath(document)] = {heading_anchor(heading)
                                               for heading in re.findall(r"^#+ (.*)$", read(document), re.M)}
    for document in documents:
        text = read(document)
        where = os.path.relpath(document, root)

        def complain(what):
            problems.append(f"{where}: {what}")

        for name in sorted(set(re.findall(r"\bTRIANGLE_[A-Z0-9_]+", text))):
            if name not in tree_text:
                complain(f"{name}, which nothing in the tree reads or sets")
        named_legs = set()
        for listed in re.findall(r"--legs ([a-z0-9,-]+)", text):
            named_legs |= set(listed.split(","))
        named_legs |= set(re.findall(r"`([a-z0-9-]+)` legs?\b", text))
        named_legs |= set(re.findall(r"\bleg `([a-z0-9-]+)`", text))
        named_legs |= set(re.findall(r"^\| `([a-z0-9-]+)`", text, re.M)) if "## The legs" in text else set()
        for leg in sorted(named_legs - legs):
            complain(f"the leg {leg}, which is no leg (the legs: {', '.join(sorted(legs))})")
        for preset in sorted(set(re.findall(r"--preset ([a-z0-9-]+)", text)) - preset_names):
            complain(f"the preset {preset}, which CMakePresets.json does not have")
        for label in sorted(set(re.findall(r"\blabels? `([a-z0-9_]+)`", text)) - labels):
            complain(f"the label {label}, which no test has (the labels: {', '.join(sorted(labels))})")
        for compositor in sorted(set(re.findall(r"TRIANGLE_TEST_COMPOSITOR=([a-z-]+)", text)) - compositors):
            complain(f"the compositor {compositor}, which the harness does not have")
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            linked = os.path.realpath(os.path.join(os.path.dirname(document), path)) if path else \
                os.path.realpath(document)
            if not os.path.exists(linked):
                complain(f"a link to {target}, which leads to no file")
            elif anchor and linked in anchors and anchor not in anchors[linked]:
                complain(f"a link to {target}, whose heading is not there")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"The {len(documents)} documents name only legs, presets, labels, compositors and options "
              "that exist, and link only to what is there.")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) == 2 else __doc__)
