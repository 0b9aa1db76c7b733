#!/usr/bin/env python3
"""Regenerates the README's output blocks and the figures that follow from the images, from the
images as built and boardsim's own runs, so that none of them can drift from what a user sees.

In README.md each generated part sits between two markers, inline or around a block:
    <!-- readme:NAME -->...<!-- /readme -->
Every NAME below must appear once. Speed figures depend on the machine: they stay dated, by hand.

usage: readme_blocks.py --check|--write BOARDSIM [FIRMWARE_DIR]   (default build/firmware)
  --check  exit 1 with a diff when the README differs from a fresh run (the readme_test)
  --write  rewrite the README's generated parts (after `make firmware sim`)
"""
import difflib
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
MARKED = re.compile(r"<!-- readme:([a-z0-9-]+) -->(.*?)<!-- /readme -->", re.S)


def run(boardsim, *args):
    """boardsim's standard output; any status but 0 and 4 (a difference found) is an error."""
    done = subprocess.run([boardsim, "--batch", *args], cwd=ROOT, capture_output=True, text=True)
    if done.returncode not in (0, 4):
        raise SystemExit(f"readme_blocks: boardsim {' '.join(args)}: status {done.returncode}\n{done.stderr}")
    return done.stdout


def field(pattern, text, what):
    match = re.search(pattern, text, re.M)
    if not match:
        raise SystemExit(f"readme_blocks: no {what} in boardsim's summary:\n{text}")
    return match.groups() if len(match.groups()) > 1 else match.group(1)


def effect_seconds(summary, effect):
    return float(field(rf"^\s+{re.escape(effect)}\s+(?:\d+\s+)+([\d.]+)$", summary, f"{effect} row"))


def simulated_seconds(summary):
    return float(field(r"simulated time: ([\d.]+) s", summary, "simulated time"))


def block(language, text):
    return f"\n```{language}\n{text}\n```\n"


def generate(boardsim, firmware):
    image = lambda name: os.path.join(firmware, f"{name}.elf")
    trio = run(boardsim, "--passes", "1", image("trio-effects"))
    duo = run(boardsim, "--passes", "1", image("duo-effects"))
    single = run(boardsim, "--passes", "1", image("single-breath"))
    one_bit, one_cycles, zero_bit, zero_cycles = field(
        r"a 1-bit (\d+) instructions, (\d+) cycles; a 0-bit (\d+) instructions, (\d+) cycles", trio, "link cost")
    frames = int(field(r"^frames: (\d+)", trio, "frame count"))
    instructions = int(field(r"instructions: (\d+)", trio, "instruction count"))
    frame_ms = float(field(r"^grayscale frame: 576 bits, \d+ cycles from first bit to latch, ([\d.]+) ms", trio,
                           "grayscale frame"))

    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "white.jsonl")
        white = run(boardsim, "--frames-out", log, image("trio-white"))
        with open(log) as f:
            second = json.loads(f.readlines()[1])
    values = ",".join(str(v) for v in second["values"][:3])
    shown = json.dumps({**second, "values": ["VALUES"]}, separators=(",", ":"))
    jsonl = shown.replace('["VALUES"]', f"[{values},...]")

    compare = run(boardsim, "--compare", image("trio-effects"), "--compare-timing",
                  os.path.join(firmware, "test-only", "trio-effects-variant.elf"))
    difference = re.search(r"^compare: differs .*?(?=^\S|\Z)", compare, re.M | re.S)
    if not difference:
        raise SystemExit(f"readme_blocks: the test-only build did not differ:\n{compare}")

    variant = os.path.join(firmware, "test-only", "trio-effects-variant.elf")
    diffed = subprocess.run([boardsim, "diff", "--compare-timing", image("trio-effects"), variant], cwd=ROOT,
                            capture_output=True, text=True)
    if diffed.returncode != 4:
        raise SystemExit(f"readme_blocks: boardsim diff of the test-only build: status {diffed.returncode}\n"
                         f"{diffed.stdout}{diffed.stderr}")
    injected = run(boardsim, "--passes", "1", "--inject", "stuck:line=shift_clock,level=1,from=3s,until=3.05s",
                   image("trio-effects"))
    verdict = re.search(r"^injected: .*", injected, re.M | re.S)
    if not verdict:
        raise SystemExit(f"readme_blocks: no injected fault in the summary:\n{injected}")

    with open(os.path.join(ROOT, firmware, "size-table.txt")) as f:
        rows = [line.split() for line in f.read().splitlines()[1:]]
    sizes = "| Image | Flash | RAM | Stack | Stack region |\n|---|---|---|---|---|\n" + "\n".join(
        "| " + " | ".join(row) + " |" for row in rows)

    return {
        "size-table": f"\n{sizes}\n",
        "link-bit": f"{one_bit} instructions for a 1-bit and {zero_bit} for a 0-bit, {one_cycles} and "
                    f"{zero_cycles} cycles in the simulator's cycle model",
        "frame-ms": f"{frame_ms:.1f} ms",
        "breath-s": f"{effect_seconds(trio, 'breath_fresh_Red'):.2f} s",
        "trio-effects-pass": f"{simulated_seconds(trio):.1f} s",
        "duo-effects-pass": f"{simulated_seconds(duo):.1f} s",
        "single-breath-breath": f"{simulated_seconds(single):.2f} s",
        "trio-effects-frames": f"{frames:,} frames, {simulated_seconds(trio):.1f} s simulated",
        "trio-effects-instructions": f"{instructions / 1e6:.1f} million guest instructions",
        "trio-white-bits": f"`{field(r'^link: (.*? bits shifted(?: [(][^)]*[)])?)', white, 'bit count')}`",
        "jsonl-example": block("json", jsonl),
        "compare-example": block("", difference.group(0).rstrip("\n")),
        "diff-example": block("", diffed.stdout.rstrip("\n")),
        "inject-example": block("", verdict.group(0).rstrip("\n")),
    }


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("--check", "--write"):
        raise SystemExit(__doc__)
    mode, boardsim = sys.argv[1], os.path.abspath(sys.argv[2])
    firmware = os.path.relpath(sys.argv[3] if len(sys.argv) == 4 else os.path.join(ROOT, "build/firmware"), ROOT)
    with open(README) as f:
        text = f.read()
    parts = generate(boardsim, firmware)

    names = MARKED.findall(text)
    found = [name for name, _ in names]
    problems = [f"{n}: marked {found.count(n)} times" for n in parts if found.count(n) != 1]
    problems += [f"{n}: marked but not generated" for n in set(found) - set(parts)]
    if problems:
        raise SystemExit("readme_blocks: README.md markers:\n  " + "\n  ".join(problems))
    fresh = MARKED.sub(lambda m: f"<!-- readme:{m.group(1)} -->{parts[m.group(1)]}<!-- /readme -->", text)

    if mode == "--write":
        if fresh != text:
            with open(README + ".partial", "w") as f:
                f.write(fresh)
            os.replace(README + ".partial", README)
        print("readme_blocks: README.md " + ("rewritten" if fresh != text else "already up to date"))
        return 0
    if fresh == text:
        print(f"readme_blocks: README.md agrees with a fresh run ({len(parts)} generated parts)")
        return 0
    sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), fresh.splitlines(True),
                                               "README.md", "a fresh run"))
    print("readme_blocks: README.md differs from a fresh run: `make readme` rewrites its generated parts")
    return 1


if __name__ == "__main__":
    sys.exit(main())
