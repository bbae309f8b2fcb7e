#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The package's long description in debian/control, which no build fills in, gives the window's
title and size as the program has them: 'WIDTH x HEIGHT window' and 'titled "TITLE"', wherever
its lines break.

Usage: check_package_description.py CONTROL TITLE WIDTH HEIGHT"""

import sys

from debian.deb822 import Deb822


def main(control_path, title, width, height):
    with open(control_path, encoding="utf-8") as control:
        packages = [paragraph for paragraph in Deb822.iter_paragraphs(control) if "Package" in paragraph]
    if len(packages) != 1:
        print(f"{control_path} describes {len(packages)} packages, not one")
        return 1
    description = " ".join(packages[0]["Description"].split())
    failures = [f"'{wanted}'" for wanted in (f"{width} x {height} window", f'titled "{title}"')
                if wanted not in description]
    if failures:
        print(f"{control_path}'s description of {packages[0]['Package']} does not say {' or '.join(failures)}, "
              f"as the program's window has it:\n{packages[0]['Description']}")
        return 1
    print(f"{control_path} describes a {width} x {height} window titled \"{title}\".")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
