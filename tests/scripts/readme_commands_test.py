#!/usr/bin/env python3
"""Runs every command of the README's `sh` code blocks on the build as it is, and fails on any that
does not exit with status 0.

usage: readme_commands_test.py CHECKOUT SCRATCH

`make` commands run in the checkout (they write only under build/); the others in SCRATCH, a folder
of links to the checkout's files, so that what they write (leds.vcd, run.info, coverage/...) lands
there and the checkout stays as it was. A command a test cannot run (one that needs the user's
board, opens a window, or is the test run itself) is skipped by a marker in the README source,
right before its block, which says why; every skip is printed:

    <!-- readme-commands: skip: REASON -->              the whole block
    <!-- readme-commands: skip "PREFIX": REASON -->     its commands that start with PREFIX
"""
import os
import re
import shutil
import subprocess
import sys
import time

MARKER = re.compile(r'<!-- readme-commands: skip(?: "([^"]+)")?: (.+?) -->')
TIMEOUT_S = 600


def blocks(readme):
    """(skips, commands) of each ```sh block: skips as (prefix or None, reason)."""
    out = []
    skips = []
    lines = readme.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        for m in MARKER.finditer(line):
            skips.append((m.group(1), m.group(2)))
        if line.startswith("```"):
            language = line[3:].strip()
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            if language == "sh":
                out.append((skips, commands(body)))
            skips = []
        elif line.strip() and not MARKER.search(line):
            skips = []  # a marker belongs to the block right after it
        i += 1
    return out


def commands(body):
    """The block's commands, lines ending in a backslash joined to the next."""
    out, current = [], ""
    for line in body:
        current += line
        if current.endswith("\\"):
            current = current[:-1] + " "
            continue
        if current.strip() and not current.lstrip().startswith("#"):
            out.append(current.strip())
        current = ""
    return out


def scratch_folder(checkout, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for name in os.listdir(checkout):
        if name != ".git":
            os.symlink(os.path.join(checkout, name), os.path.join(scratch, name))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    checkout, scratch = (os.path.abspath(a) for a in sys.argv[1:])
    with open(os.path.join(checkout, "README.md"), encoding="utf-8") as f:
        found = blocks(f.read())
    scratch_folder(checkout, scratch)
    failed = ran = 0
    try:
        for skips, block in found:
            whole = next((r for prefix, r in skips if prefix is None), None)
            if whole is not None:
                more = f" and {len(block) - 1} more lines" if len(block) > 1 else ""
                print(f"skipped  {block[0] if block else '(empty block)'}{more}  ({whole})")
                continue
            for command in block:
                reason = next((r for prefix, r in skips if command.startswith(prefix)), None)
                if reason is not None:
                    print(f"skipped  {command}  ({reason})")
                    continue
                folder = checkout if command.startswith("make ") else scratch
                start = time.monotonic()
                try:
                    done = subprocess.run(["bash", "-c", command], cwd=folder,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, timeout=TIMEOUT_S)
                    status, output = done.returncode, done.stdout.decode(errors="replace")
                except subprocess.TimeoutExpired as e:
                    status = f"timed out after {TIMEOUT_S} s"
                    output = (e.stdout or b"").decode(errors="replace")
                ran += 1
                if status == 0:
                    print(f"ok       {command}  ({time.monotonic() - start:.1f} s)")
                else:
                    failed += 1
                    print(f"FAILED   {command}  (status {status}, in {folder}); its output's end:")
                    print("\n".join("    " + l for l in output.splitlines()[-30:]))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{ran} commands run, {failed} failed")
    sys.exit(1 if failed or ran == 0 else 0)


if __name__ == "__main__":
    main()
