#!/usr/bin/env bash
# Prints the flash and RAM use of each firmware image.
#   flash = .vectors + .text + .ARM.exidx + stored .data;  RAM = .data + .bss (+ the 512-byte stack)
set -euo pipefail
size_tool=$1; shift
printf '%-16s %10s %10s %10s\n' image flash ram stack
for elf in "$@"; do
  read -r text data bss _ < <("$size_tool" -B "$elf" | tail -n 1)
  stack=$("$size_tool" -A "$elf" | awk '$1 == ".stack" { print $2 }')
  printf '%-16s %10d %10d %10d\n' "$(basename "$elf" .elf)" $((text + data)) $((data + bss - ${stack:-0})) "${stack:-0}"
done
