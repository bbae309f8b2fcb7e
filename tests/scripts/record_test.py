#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""scripts/record.py on made-up runs: every way a run can differ from its record is one line,
a run that matches has none, and a record written from a run holds that run.

Usage: record_test.py SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

RECORD = os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "scripts", "record.py")

GTEST_SKIP = """[ RUN      ] Scale/ScaledTest.Fills/FromTheStart
tests/e2e/program_test.cpp:251: Skipped
an X11 screen has no scale
[  SKIPPED ] Scale/ScaledTest.Fills/FromTheStart (42 ms)
"""


def junit(cases):
    """CTest's JUnit report of (name, status, output): status run, fail, skip or notrun."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<testsuite>"]
    for name, status, output in cases:
        ctest_status = {"skip": "notrun"}.get(status, status)
        lines.append(f'<testcase name="{escape(name)}" status="{ctest_status}">')
        if status == "skip":
            lines.append('<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>')
        if status == "notrun":
            lines.append('<skipped message="Fixture dependency failed"/>')
        if status == "fail":
            lines.append('<failure message=""/>')
        lines.append(f"<system-out>{escape(output)}</system-out></testcase>")
    return "\n".join(lines + ["</testsuite>"])


# GoogleTest's own report of a whole binary's cases, as a CTest test that runs it leaves it.
GTEST_REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites><testsuite name="ProgramTest">
<testcase name="DrawsTheScene" status="run" result="completed" classname="ProgramTest"/>
<testcase name="FromTheStart" status="run" result="skipped" classname="Scale/ScaledTest">
<skipped message="tests/e2e/program_test.cpp:251&#x0A;a Windows desktop has no scale"/></testcase>
</testsuite></testsuites>
"""

# A run that matches the records below.
MATCHING = {
    "system": "debian-12",
    "release.parts/UnderWine.xml": GTEST_REPORT,
    "release.xml": [("Keys.Escape", "run", ""),
                    ("Scale/ScaledTest.Fills/FromTheStart  # GetParam() = FromTheStart", "skip", GTEST_SKIP)],
    "package.summary": "runs-headless PASS\npurge-leaves-nothing PASS\n",
    "debian13/system": "debian-13",
    "debian13/wayland-kwin.xml": [("Keys.Escape", "run", ""),
                                  ("ChrootRuns", "skip", "skipped: needs root\n")],
}
RECORDS = {
    "debian-12.txt": """# a comment
debian13 runs debian-13 wayland-kwin
package pass purge-leaves-nothing
package pass runs-headless
release pass Keys.Escape
release pass UnderWine/ProgramTest.DrawsTheScene
release skip Scale/ScaledTest.Fills/FromTheStart an X11 screen has no scale
release skip UnderWine/Scale/ScaledTest.FromTheStart a Windows desktop has no scale
""",
    "debian-13.txt": """wayland-kwin pass Keys.Escape
wayland-kwin skip ChrootRuns needs root
clang pass Keys.Escape
""",
}


def changed(files):
    """The matching run with FILES in it changed, or taken out where None."""
    run = dict(MATCHING)
    for name, content in files.items():
        if content is None:
            run.pop(name, None)
        else:
            run[name] = content
    return run


class RecordTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.records = os.path.join(self.work.name, "records")
        self.results = os.path.join(self.work.name, "results")
        os.makedirs(self.records)
        for name, text in RECORDS.items():
            with open(os.path.join(self.records, name), "w", encoding="utf-8") as out:
                out.write(text)

    def tearDown(self):
        self.work.cleanup()

    def lay_out(self, run):
        for name, content in run.items():
            path = os.path.join(self.results, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(junit(content) if isinstance(content, list) else content)

    def record(self, *arguments):
        done = subprocess.run([sys.executable, RECORD, *arguments], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def check(self, run, *legs):
        self.lay_out(run)
        return self.record("check", self.records, self.results, *legs)

    def test_a_run_that_matches_its_record_has_no_difference(self):
        self.assertEqual(self.check(MATCHING), (0, [], ""))

    def test_each_difference_is_one_line_and_fails_the_check(self):
        skipped_escape = [("Keys.Escape", "skip", "skipped: no keyboard\n"), MATCHING["release.xml"][1]]
        cases = [
            ("a leg not run", changed({"release.xml": None}),
             "release: left no results: it did not run, or stopped before its tests"),
            ("a test not run", changed({"release.xml": MATCHING["release.xml"][:1]}),
             "release: Scale/ScaledTest.Fills/FromTheStart: in the record, but not run"),
            ("a test the record does not know",
             changed({"release.xml": MATCHING["release.xml"] + [("New.Test", "run", "")]}),
             "release: New.Test: passed, but the record does not know it"),
            ("an unexpected skip", changed({"release.xml": skipped_escape}),
             "release: Keys.Escape: skipped, where the record has it pass: no keyboard"),
            ("a stale skip", changed({"release.xml": [MATCHING["release.xml"][0], ("Scale/ScaledTest.Fills/FromTheStart", "run", "")]}),
             "release: Scale/ScaledTest.Fills/FromTheStart: passed, where the record has it skip (the skip is stale):"
             " an X11 screen has no scale"),
            ("a skip for another reason",
             changed({"release.xml": [MATCHING["release.xml"][0], ("Scale/ScaledTest.Fills/FromTheStart", "skip",
                                                                GTEST_SKIP.replace("no scale", "no outputs"))]}),
             "release: Scale/ScaledTest.Fills/FromTheStart: skipped for another reason: an X11 screen has no outputs"
             " (the record's: an X11 screen has no scale)"),
            ("a failed test", changed({"release.xml": [("Keys.Escape", "fail", ""), MATCHING["release.xml"][1]]}),
             "release: Keys.Escape: failed"),
            ("a case of a whole binary not run", changed({"release.parts/UnderWine.xml": GTEST_REPORT.replace(
                '<testcase name="DrawsTheScene" status="run" result="completed" classname="ProgramTest"/>', "")}),
             "release: UnderWine/ProgramTest.DrawsTheScene: in the record, but not run"),
            ("a test CTest did not run", changed({"release.xml": [("Keys.Escape", "notrun", ""), MATCHING["release.xml"][1]]}),
             "release: Keys.Escape: not run: Fixture dependency failed"),
            ("a failed package test", changed({"package.summary": "runs-headless FAIL non-zero exit status 1\npurge-leaves-nothing PASS\n"}),
             "package: runs-headless: failed"),
            ("a leg the chroot did not run", changed({"debian13/wayland-kwin.xml": None}),
             "debian13/wayland-kwin: left no results: it did not run, or stopped before its tests"),
            ("a leg the chroot ran beyond the record", changed({"debian13/clang.xml": [("Keys.Escape", "run", "")]}),
             "debian13/clang: ran, but the record does not have debian13 run it"),
            ("a chroot of another system", changed({"debian13/system": "debian-14"}),
             "debian13: ran on debian-14, where the record has it run on debian-13"),
            ("a leg the record does not know", changed({"bench.xml": [("Frames", "run", "")]}),
             "bench: ran, but the record of debian-12 has no such leg"),
        ]
        for name, run, difference in cases:
            with self.subTest(name):
                status, lines, _ = self.check(run)
                self.assertEqual((status, lines), (1, [difference]))
                subprocess.run(["rm", "-rf", self.results], check=True)

    def test_a_run_of_named_legs_is_held_to_those_alone(self):
        run = changed({"package.summary": None, "debian13/wayland-kwin.xml": None})
        self.assertEqual(self.check(run, "release"), (0, [], ""))
        self.assertEqual(self.check(run, "release", "debian13/wayland-kwin")[1],
                         ["debian13/wayland-kwin: left no results: it did not run, or stopped before its tests"])

    def test_a_record_written_from_a_run_holds_it_and_keeps_the_other_legs(self):
        self.lay_out(changed({"release.xml": MATCHING["release.xml"] + [("New.Test", "run", "")]}))
        status, lines, _ = self.record("write", self.records, self.results, "release", "package", "debian13")
        self.assertEqual(status, 0, lines)
        self.assertEqual(self.record("check", self.records, self.results), (0, [], ""))
        with open(os.path.join(self.records, "debian-13.txt"), encoding="utf-8") as kept:
            self.assertIn("clang pass Keys.Escape\n", kept.read())

    def test_a_record_written_from_a_run_drops_the_legs_that_are_gone(self):
        self.lay_out(MATCHING)
        status, lines, _ = self.record("write", self.records, self.results, "release", "package", "debian13",
                                       "--known", "release", "package", "debian13", "wayland-kwin")
        self.assertEqual(status, 0, lines)
        with open(os.path.join(self.records, "debian-13.txt"), encoding="utf-8") as kept:
            self.assertNotIn("clang", kept.read())
        self.assertEqual(self.record("check", self.records, self.results), (0, [], ""))

    def test_a_run_with_a_failure_is_not_recorded(self):
        self.lay_out(changed({"release.xml": [("Keys.Escape", "fail", "")]}))
        status, _, error = self.record("write", self.records, self.results, "release")
        self.assertNotEqual(status, 0)
        self.assertIn("Keys.Escape", error)
        with open(os.path.join(self.records, "debian-12.txt"), encoding="utf-8") as kept:
            self.assertEqual(kept.read(), RECORDS["debian-12.txt"])


if __name__ == "__main__":
    unittest.main()
