#!/usr/bin/env python3
"""Prints the flash, RAM and stack use of each firmware image.

usage: size_table.py [--write FILE] SIZE_TOOL IMAGE.elf:OBJDIR[,OBJDIR...] ...
       (--write: the table also into FILE, which the README's figures are made from)

flash = everything stored in flash (vectors, code, constants, initial values of .data);
ram   = .data + .bss (the 512-byte stack region is shown apart);
stack = the deepest call chain from the reset entry, from the compiler's call graph with stack
        usage (-fcallgraph-info=su). Calls through the ROM table are counted as 0 bytes: the ROM
        routines run on the same stack, and the board simulator measures them with the rest.
"""
import pathlib
import re
import subprocess
import sys

NODE = re.compile(r'node: \{ title: "([^"]+)" label: "[^"]*\\n(\d+) bytes \((static|dynamic)[^)]*\)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')


def call_graph(objdirs):
    frames, calls = {}, {}
    for d in objdirs:
        for ci in pathlib.Path(d).rglob("*.ci"):
            text = ci.read_text()
            for title, size, _ in NODE.findall(text):
                frames[title] = int(size)
            for source, target in EDGE.findall(text):
                calls.setdefault(source, set()).add(target)
    return frames, calls


def deepest(frames, calls, root, seen=()):
    if root in seen:  # recursion would make the stack unbounded; the firmware has none
        raise SystemExit(f"size_table: recursion through {root}")
    below = [deepest(frames, calls, callee, seen + (root,)) for callee in calls.get(root, ())]
    return frames.get(root, 0) + max(below, default=0)


def sections(size_tool, elf):
    out = subprocess.run([size_tool, "-A", elf], check=True, capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].startswith("."):
            result[parts[0]] = (int(parts[1]), int(parts[2]))
    return result


def memory_use(size_tool, elf):
    """(flash, ram, stack region) in bytes, as defined at the top of this file."""
    s = sections(size_tool, elf)
    size = lambda name: s.get(name, (0, 0))[0]
    flash = size(".vectors") + size(".text") + size(".ARM.exidx") + size(".data")
    ram = size(".data") + size(".bss")
    return flash, ram, size(".stack")


def main():
    args = sys.argv[1:]
    copy = None
    if args[:1] == ["--write"]:
        copy, args = args[1], args[2:]
    size_tool, images = args[0], args[1:]
    lines = [f"{'image':<16}{'flash':>10}{'ram':>10}{'stack':>10}{'stack region':>14}"]
    for image in images:
        elf, dirs = image.split(":", 1)
        flash, ram, stack_region = memory_use(size_tool, elf)
        frames, calls = call_graph(dirs.split(","))
        stack = deepest(frames, calls, "runtime_init_memory") + deepest(frames, calls, "main")
        name = pathlib.Path(elf).stem
        lines.append(f"{name:<16}{flash:>10}{ram:>10}{stack:>10}{stack_region:>14}")
    print("\n".join(lines))
    if copy:
        partial = pathlib.Path(copy + ".partial")
        partial.write_text("\n".join(lines) + "\n")
        partial.replace(copy)


if __name__ == "__main__":
    main()
