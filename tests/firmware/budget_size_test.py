#!/usr/bin/env python3
"""Fails when an image's flash or RAM use is past its budget (BUDGET of firmware_image()).

usage: budget_size_test.py SIZE_TOOL IMAGE_DIR IMAGE:FLASH:RAM...
"""
import pathlib
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import size_table  # noqa: E402  (the size table's own definition of flash and RAM)


def main():
    size_tool, image_dir, budgets = sys.argv[1], sys.argv[2], sys.argv[3:]
    faults = []
    print(f"{'image':<16}{'flash':>8}{'budget':>8}{'ram':>8}{'budget':>8}")
    for entry in budgets:
        image, flash_budget, ram_budget = entry.split(":")
        flash_budget, ram_budget = int(flash_budget), int(ram_budget)
        flash, ram, _ = size_table.memory_use(size_tool, str(pathlib.Path(image_dir) / f"{image}.elf"))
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
