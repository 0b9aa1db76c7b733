#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all side by side (one process each).
# usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]
# New inputs go to BUILD_DIR/corpus/<target>/ (the seeds in tests/fuzz/corpus/ stay as they are);
# a crash leaves its input in BUILD_DIR/artifacts/<target>/: fix the fault, then keep the input in
# tests/fuzz/regressions/<target>/ so that the replay tests cover it.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
# Every fuzz target the fuzz preset built (sim/fuzz/<target>_fuzz).
targets=()
for program in "$build"/sim/fuzz/*_fuzz; do
  [[ -x $program ]] && targets+=("$(basename "$program" _fuzz)")
done
[[ ${#targets[@]} -gt 0 ]] || { echo "fuzz: no fuzz targets in $build/sim/fuzz (build the fuzz preset)" >&2; exit 2; }
echo "fuzzing: ${#targets[@]} targets, $seconds s each, side by side"

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  dict=()
  [[ -f $here/$t.dict ]] && dict=(-dict="$here/$t.dict")
  "$build/sim/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "$here/corpus/$t" \
    >"$build/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/$t.log"), no fault"
  else
    status=1
    echo "fuzz $t: FAULT (log $build/$t.log); input kept in $build/artifacts/$t/"
    grep -m1 -E 'ERROR|property failed|runtime error' "$build/$t.log" || true
  fi
done
exit $status
