#!/usr/bin/env bash
# Times the README's debugging session on the optimised boardsim: --gdb-at-difference on the
# test-only variant, `watch GSdata[17]`, then two reverse-continues (the first replays the 20 s from
# reset, the second goes on to the store 529 frames before). Prints each trip's wall time and
# boardsim's peak memory, beside a plain run's to the same difference.
# usage: scripts/reverse_trip.sh [BOARDSIM] [FIRMWARE_DIR]   (default build/bin/boardsim, build/firmware)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
boardsim=${1:-$root/build/bin/boardsim}
firmware=${2:-$root/build/firmware}
reference=$firmware/trio-effects.elf
variant=$firmware/test-only/trio-effects-variant.elf
for f in "$boardsim" "$reference" "$variant"; do
  [[ -f $f ]] || { echo "reverse_trip: $f is missing (make sim firmware)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_kb() { awk '/^VmHWM/ {print $2}' "/proc/$1/status"; }

# The plain run: its peak just before it ends is its peak (sampled while it runs).
"$boardsim" --batch --compare "$reference" "$variant" >"$work/plain.out" 2>&1 &
plain=$!
plain_kb=0
while kill -0 "$plain" 2>/dev/null; do
  kb=$(peak_kb "$plain" 2>/dev/null || echo 0)
  [[ -n $kb && $kb -gt $plain_kb ]] && plain_kb=$kb
  sleep 0.05
done
wait "$plain" || true

"$boardsim" --batch --compare "$reference" --gdb 0 --gdb-at-difference "$variant" \
  >"$work/out" 2>"$work/err" &
pid=$!
port=
for _ in $(seq 1 600); do
  port=$(sed -n 's/^boardsim: waiting for gdb on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/err")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "reverse_trip: boardsim did not wait for gdb" >&2; cat "$work/err" >&2; exit 1; }

cat >"$work/session.gdb" <<GDB
set pagination off
set confirm off
file $variant
target remote 127.0.0.1:$port
watch GSdata[17]
shell date +%s.%N > $work/t0
reverse-continue
shell date +%s.%N > $work/t1
reverse-continue
shell date +%s.%N > $work/t2
shell awk '/^VmHWM/ {print \$2}' /proc/$pid/status > $work/peak
detach
GDB
gdb-multiarch -batch -x "$work/session.gdb" >"$work/gdb.out" 2>&1
wait "$pid" || true
grep -q "New value = 0" "$work/gdb.out" && grep -q "New value = 1" "$work/gdb.out" ||
  { echo "reverse_trip: the session did not stop where the README says" >&2; cat "$work/gdb.out" >&2; exit 1; }
t0=$(cat "$work/t0") t1=$(cat "$work/t1") t2=$(cat "$work/t2")
awk -v a="$t0" -v b="$t1" -v c="$t2" -v peak="$(cat "$work/peak")" -v plain="$plain_kb" 'BEGIN {
  printf "first reverse-continue:  %.2f s\n", b - a
  printf "second reverse-continue: %.2f s\n", c - b
  printf "peak memory: %.1f MB with the session, %.1f MB for the plain run\n", peak / 1024, plain / 1024
}'
