#!/usr/bin/env python3
"""Fails when an image's flash or RAM use is past its line in firmware/size_budget.txt.

usage: budget_size_test.py SIZE_TOOL BUDGET_FILE IMAGE_DIR IMAGE...
Every image named must have a budget line and every budget line an image.
"""
import pathlib
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import size_table  # noqa: E402  (the size table's own definition of flash and RAM)


def read_budget(path):
    budget = {}
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) != 3:
            raise SystemExit(f"{path}:{number}: expected 'image flash ram'")
        budget[fields[0]] = (int(fields[1]), int(fields[2]))
    return budget


def main():
    size_tool, budget_file, image_dir, images = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    budget = read_budget(budget_file)
    faults = []
    if set(budget) != set(images):
        faults.append(f"budget lines {sorted(budget)} do not match the images {sorted(images)}")
    print(f"{'image':<16}{'flash':>8}{'budget':>8}{'ram':>8}{'budget':>8}")
    for image in images:
        flash, ram, _ = size_table.memory_use(size_tool, str(pathlib.Path(image_dir) / f"{image}.elf"))
        flash_budget, ram_budget = budget.get(image, (0, 0))
        print(f"{image:<16}{flash:>8}{flash_budget:>8}{ram:>8}{ram_budget:>8}")
        if flash > flash_budget:
            faults.append(f"{image}: flash {flash} bytes is past its budget of {flash_budget}")
        if ram > ram_budget:
            faults.append(f"{image}: RAM {ram} bytes is past its budget of {ram_budget}")
    for fault in faults:
        print(f"FAIL {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
