#!/usr/bin/env python3
"""Runs ctest and reports it compactly: progress on one self-updating line on a terminal (a line at
each quarter otherwise), then one line with the counts; each failed test in full with its output.
Exits with ctest's status.

usage: ctest_report.py TITLE CTEST_ARGS...   e.g. ctest_report.py "host tests" --preset host -j 8
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (.+?) \.*\s*(\*\*\*)?(\w[\w ]*?)\s+[\d.]+ sec")


def failed_outputs(junit_path):
    """(name, output) of every test that did not pass, from ctest's JUnit file."""
    try:
        root = ElementTree.parse(junit_path).getroot()
    except (OSError, ElementTree.ParseError):
        return []
    failures = []
    for case in root.iter("testcase"):
        if case.get("status") in ("run", "disabled"):  # passed, or disabled on purpose
            continue
        out = case.findtext("system-out") or ""
        failures.append((case.get("name"), out.rstrip()))
    return failures


def main():
    title, ctest_args = sys.argv[1], sys.argv[2:]
    on_terminal = sys.stdout.isatty()
    with tempfile.TemporaryDirectory() as work:
        junit = os.path.join(work, "results.xml")
        process = subprocess.Popen(["ctest", *ctest_args, "--output-junit", junit],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        done = failed = total = 0
        next_quarter = 1
        others = []  # ctest's lines that are not per-test results: errors of ctest itself
        for line in process.stdout:
            match = RESULT.match(line)
            if not match:
                if line.strip() and not line.lstrip().startswith(("Start ", "Test project", "Internal ctest")):
                    others.append(line.rstrip())
                continue
            done, total = int(match.group(1)), int(match.group(2))
            if match.group(5) != "Passed":
                failed += 1
            progress = f"{title}: {done}/{total}" + (f", {failed} failed" if failed else "")
            if on_terminal:
                print(f"\r\033[K{progress}", end="", flush=True)
            elif done * 4 >= next_quarter * total:
                print(progress, flush=True)
                while done * 4 >= next_quarter * total:
                    next_quarter += 1
        status = process.wait()
        if on_terminal:
            print("\r\033[K", end="")
        failures = failed_outputs(junit)
        for name, output in failures:
            print(f"---- {title}: FAILED: {name}\n{output}\n---- end of {name}")
        if status != 0 and not failures:
            print("\n".join(others[-40:]))
        passed = done - len(failures) if done else 0
        if status == 0:
            print(f"{title}: {passed} passed")
        else:
            print(f"{title}: FAILED: {passed} of {total} passed, {len(failures)} failed")
    return status


if __name__ == "__main__":
    sys.exit(main())
