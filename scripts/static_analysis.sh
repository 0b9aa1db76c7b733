#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck (cppcheck-suppressions.txt) over the firmware, the chain
# model and the simulator. clang-tidy and most of cppcheck read the host build's compilation
# database (it compiles the firmware sources on the host backend too); cppcheck also reads the
# target-only sources (start-up, target platform backend), which no host build compiles.
# usage: scripts/static_analysis.sh [BUILD_DIR]    (default build/host)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/host}" && pwd)
jobs=$(nproc)
[[ -f $build/compile_commands.json ]] || { echo "static analysis: no $build/compile_commands.json; build the host preset first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scope="$root/(firmware|sim|model)/"

# Our sources only: the tests stay out, and so do the benchmark harnesses (Google Benchmark's
# `for (auto _ : state)` loop reads as a dead store).
python3 - "$build/compile_commands.json" "$work/compile_commands.json" "$root" <<'PY'
import json, sys
db, out, root = sys.argv[1], sys.argv[2], sys.argv[3]
keep = [e for e in json.load(open(db))
        if any(e["file"].startswith(f"{root}/{d}/") for d in ("firmware", "sim", "model"))
        and not e["file"].startswith(f"{root}/sim/bench/")]
json.dump(keep, open(out, "w"), indent=1)
PY

status=0
if run-clang-tidy-14 -p "$work" -quiet -j "$jobs" "$scope" >"$work/tidy.log" 2>&1; then
  echo "static analysis: clang-tidy clean"
else
  status=1
  grep -vE '^(clang-tidy-14 |[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)' \
    "$work/tidy.log" | sed 's/\x1b\[[0-9;]*m//g' || true
  echo "static analysis: clang-tidy FOUND PROBLEMS"
fi

cppcheck_args=(--enable=warning,performance,portability --std=c++20 --inline-suppr --quiet
               --suppressions-list="$root/cppcheck-suppressions.txt" --error-exitcode=1 -j "$jobs"
               --template='{file}:{line}: {severity}: {message} [{id}]')
if cppcheck "${cppcheck_args[@]}" --project="$work/compile_commands.json" &&
   cppcheck "${cppcheck_args[@]}" -I "$root/firmware" -I "$root/firmware/platform/include" \
     -I "$root/firmware/platform/target/include" "$root/firmware/startup" "$root/firmware/platform/target"; then
  echo "static analysis: cppcheck clean"
else
  status=1
  echo "static analysis: cppcheck FOUND PROBLEMS"
fi
exit $status
