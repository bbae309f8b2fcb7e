#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The record of what a run of scripts/test must show on each system, and a run's results held
against it, as Mesa's CI holds each job to its caselist and its skips: every leg that must run,
every test of each leg that must pass, and every test that may be skipped, with its reason.

A record, RECORDS/SYSTEM.txt, has a line a test, "LEG pass TEST" or "LEG skip TEST REASON", and
a line a leg that a chroot of another system runs for this one, "LEG runs SYSTEM CHROOT_LEG"
(whose tests that system's record holds). A run's results are a folder: the file `system`, which
names the run's system, a file a leg of CTest's JUnit report (LEG.xml, with GoogleTest's reports
of the CTest tests that run a whole test binary in LEG.parts/TEST.xml, whose cases are TEST/CASE)
or of autopkgtest's summary (LEG.summary), and a folder a leg run in a chroot (LEG/), laid out
the same.

Usage: record.py check RECORDS RESULTS [LEG...]  a line a difference (every leg when none is
                                                 named); exit status 1 if there is one
       record.py write RECORDS RESULTS LEG... [--known LEG...]
                                                 the records' lines of those legs, from the results;
                                                 with --known, a leg that is not among those goes
       record.py counts RESULTS LEG              the leg's tests and skips, for its closing line"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

HEADER = """\
# What a run of scripts/test must show on {system}: a line a test, "LEG pass TEST" or
# "LEG skip TEST REASON", and "LEG runs SYSTEM CHROOT_LEG" for a leg run in a chroot of another
# system, whose record holds its tests. Written by `scripts/test --record` from a green run:
# its diff is the change of coverage.
"""


def test_name(name):
    """A test's name as the record has it: without the parameter that GoogleTest's discovery
    appends to the CTest name."""
    return re.sub(r"  # GetParam\(\) = .*$", "", name)


def skip_reason(output):
    """Why a test skipped: GoogleTest's message after its "Skipped" line, or a script's line
    "skipped: REASON"."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.endswith(": Skipped"):
            message = []
            for following in lines[index + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                message.append(following.strip())
            return " ".join(part for part in message if part) or "(no reason given)"
    for line in lines:
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip()
    return "(no reason given)"


def gtest_results(path, test):
    """GoogleTest's own report of the cases that the CTest test TEST ran in one go, as TEST/CASE."""
    found = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = f"{test}/{case.get('classname')}.{case.get('name')}"
        skipped = case.find("skipped")
        if case.find("failure") is not None:
            found[name] = ("fail", "")
        elif case.get("result") == "skipped" or skipped is not None:
            # "FILE:LINE" and the message, on lines of their own.
            message = (skipped.get("message", "") if skipped is not None else "").splitlines()
            found[name] = ("skip", " ".join(message[1:] if len(message) > 1 else message) or "(no reason given)")
        elif case.get("result", "completed") == "completed" and case.get("status") == "run":
            found[name] = ("pass", "")
        else:
            found[name] = ("notrun", case.get("result", ""))
    return found


def junit_results(path):
    """CTest's JUnit report, and the GoogleTest reports of the tests that run a whole test binary,
    which lie in the folder LEG.parts beside it."""
    found = {}
    parts = os.path.splitext(path)[0] + ".parts"
    if os.path.isdir(parts):
        for name in sorted(os.listdir(parts)):
            found.update(gtest_results(os.path.join(parts, name), os.path.splitext(name)[0]))
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        status, skipped = case.get("status"), case.find("skipped")
        why_not = skipped.get("message", "") if skipped is not None else ""
        if status == "run":
            result = ("pass", "")
        elif status == "notrun" and why_not.startswith("SKIP_"):
            result = ("skip", skip_reason(case.findtext("system-out") or ""))
        elif status in ("notrun", "disabled"):
            result = ("notrun", why_not)
        else:
            result = ("fail", "")
        found[test_name(case.get("name"))] = result
    return found


def summary_results(path):
    """autopkgtest's summary: "NAME PASS", "NAME FAIL REASON", "NAME SKIP REASON"."""
    found = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            words = line.split(None, 2)
            if len(words) >= 2:
                result = {"PASS": "pass", "SKIP": "skip"}.get(words[1], "fail")
                found[words[0]] = (result, words[2].strip() if result == "skip" and len(words) > 2 else "")
    return found


def leg_results(results, leg):
    """{test: (result, reason)} of the leg, or None when it left no results."""
    for suffix, read in ((".xml", junit_results), (".summary", summary_results)):
        if os.path.exists(os.path.join(results, leg + suffix)):
            return read(os.path.join(results, leg + suffix))
    return None


def legs_in(results):
    """The legs that left results in the folder."""
    if not os.path.isdir(results):
        return set()
    return {os.path.splitext(name)[0] for name in os.listdir(results)
            if name.endswith((".xml", ".summary")) or
            (os.path.isdir(os.path.join(results, name)) and not name.endswith(".parts"))}


def system_of(results):
    with open(os.path.join(results, "system"), encoding="utf-8") as named:
        return named.read().strip()


class Record:
    def __init__(self, records, system):
        self.path = os.path.join(records, system + ".txt")
        self.system = system
        self.tests, self.chroots = {}, {}
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8") as lines:
            for number, line in enumerate(lines, 1):
                if not line.strip() or line.startswith("#"):
                    continue
                words = line.rstrip("\n").split(" ", 3)
                if len(words) < 3 or words[1] not in ("pass", "skip", "runs") or \
                        (words[1] == "runs" and len(words) != 4):
                    sys.exit(f"{self.path}:{number}: not a line of a record: {line.strip()}")
                leg, result = words[:2]
                if result == "runs":
                    self.chroots.setdefault(leg, (words[2], []))[1].append(words[3])
                else:
                    self.tests.setdefault(leg, {})[words[2]] = (result, words[3] if len(words) > 3 else "")

    def legs(self):
        return set(self.tests) | set(self.chroots)

    def save(self):
        lines = [f"{leg} runs {system} {name}" for leg, (system, names) in sorted(self.chroots.items())
                 for name in names]
        for leg in sorted(self.tests):
            for name, (result, reason) in sorted(self.tests[leg].items()):
                lines.append(f"{leg} {result} {name}" + (f" {reason}" if result == "skip" else ""))
        system = self.system.replace("-", " ").capitalize()
        with open(self.path, "w", encoding="utf-8") as out:
            out.write(HEADER.format(system=system) + "\n".join(lines) + "\n")


def test_differences(where, expected, found):
    for name in sorted(set(expected) | set(found)):
        want, got = expected.get(name), found.get(name)
        test = f"{where}: {name}"
        if got is None:
            yield f"{test}: in the record, but not run"
        elif got[0] == "fail":
            yield f"{test}: failed"
        elif got[0] == "notrun":
            yield f"{test}: not run: {got[1] or 'CTest gives no reason'}"
        elif want is None:
            yield f"{test}: {'passed' if got[0] == 'pass' else 'skipped'}, but the record does not know it" + \
                (f": {got[1]}" if got[0] == "skip" else "")
        elif want[0] == "pass" and got[0] == "skip":
            yield f"{test}: skipped, where the record has it pass: {got[1]}"
        elif want[0] == "skip" and got[0] == "pass":
            yield f"{test}: passed, where the record has it skip (the skip is stale): {want[1]}"
        elif want[0] == "skip" and want[1] != got[1]:
            yield f"{test}: skipped for another reason: {got[1]} (the record's: {want[1]})"


def split_names(legs):
    """{leg: the chroot's legs named as LEG/CHROOT_LEG, or None for the whole leg}."""
    named = {}
    for name in legs:
        leg, _, inner = name.partition("/")
        if inner:
            if named.get(leg, []) is not None:
                named.setdefault(leg, []).append(inner)
        else:
            named[leg] = None
    return named


def differences(records, results, legs, prefix=""):
    """Every difference between the run's results and the record of its system, for the legs
    (all of the record's and the run's when none are named; LEG/CHROOT_LEG names one leg of a
    chroot's)."""
    system = system_of(results)
    record = Record(records, system)
    if not os.path.exists(record.path):
        yield f"{prefix}there is no record of {system} ({os.path.relpath(record.path)}) to hold the run to"
        return
    named = split_names(legs) if legs else dict.fromkeys(record.legs() | legs_in(results))
    for leg in sorted(named):
        where = prefix + leg
        if leg in record.chroots:
            chroot_system, chroot_legs = record.chroots[leg]
            if named[leg] is not None:
                chroot_legs = named[leg]
            inner = os.path.join(results, leg)
            if not os.path.exists(os.path.join(inner, "system")):
                yield f"{where}: the chroot's run left no results"
                continue
            if system_of(inner) != chroot_system:
                yield f"{where}: ran on {system_of(inner)}, where the record has it run on {chroot_system}"
                continue
            for extra in sorted(legs_in(inner) - set(chroot_legs)):
                if named[leg] is None:
                    yield f"{where}/{extra}: ran, but the record does not have {leg} run it"
            yield from differences(records, inner, chroot_legs, where + "/")
        elif leg not in record.tests:
            yield f"{where}: ran, but the record of {system} has no such leg"
        else:
            found = leg_results(results, leg)
            if found is None:
                yield f"{where}: left no results: it did not run, or stopped before its tests"
            else:
                yield from test_differences(where, record.tests[leg], found)


def write(records, results, legs, known=None):
    """The record's lines of the legs (LEG/CHROOT_LEG: one leg of a chroot's, added to those the
    record has it run), from the run's results; with the legs KNOWN, those of a leg that is gone."""
    record = Record(records, system_of(results))
    if known is not None:
        record.tests = {leg: tests for leg, tests in record.tests.items() if leg in known}
        record.chroots = {leg: (system, [name for name in names if name in known])
                          for leg, (system, names) in record.chroots.items() if leg in known}
    for leg, chroot_named in split_names(legs).items():
        inner = os.path.join(results, leg)
        if os.path.isdir(inner):
            chroot_legs = sorted(chroot_named or legs_in(inner))
            write(records, inner, chroot_legs, known)
            if chroot_named:
                chroot_legs = sorted(set(chroot_legs) | set(record.chroots.get(leg, ("", []))[1]))
            record.chroots[leg] = (system_of(inner), chroot_legs)
            continue
        found = leg_results(results, leg)
        if found is None:
            sys.exit(f"{leg}: no results to record")
        failed = sorted(name for name, (result, _) in found.items() if result not in ("pass", "skip"))
        if failed:
            sys.exit(f"{leg}: not recorded, since these did not pass: {', '.join(failed)}")
        record.tests[leg] = found
    record.save()
    print(f"Recorded {', '.join(legs)} in {os.path.relpath(record.path)}")


def main(command=None, *arguments):
    if command == "check" and len(arguments) >= 2:
        found = list(differences(arguments[0], arguments[1], set(arguments[2:])))
        for line in found:
            print(line)
        return 1 if found else 0
    if command == "write" and len(arguments) >= 3:
        legs = list(arguments[2:])
        known = None
        if "--known" in legs:
            known = set(legs[legs.index("--known") + 1:])
            legs = legs[:legs.index("--known")]
        write(arguments[0], arguments[1], legs, known)
        return 0
    if command == "counts" and len(arguments) == 2:
        found = leg_results(*arguments) or {}
        skipped = sum(1 for result, _ in found.values() if result == "skip")
        print(f"{len(found)} test{'' if len(found) == 1 else 's'}, {skipped} skipped")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
