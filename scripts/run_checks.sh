#!/usr/bin/env bash
# Everything `make test` checks, in stages, each announced on one line when it starts, with its
# output kept in build/logs/ and shown only when it fails; a verdict with the time of each stage
# ends the run. Fuzzing runs in the background from the end of its build to the end of the tests.
# usage: scripts/run_checks.sh          (JOBS: parallel jobs, default nproc; FUZZ_SECONDS, default 60)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
logs=$root/build/logs
mkdir -p "$logs"
started=$SECONDS
results=()   # "stage|seconds|outcome"
failed=0

elapsed() {  # seconds as "1m05s" or "38s"
  local s=$1
  if ((s >= 60)); then printf '%dm%02ds' $((s / 60)) $((s % 60)); else printf '%ds' "$s"; fi
}
record() {  # record STAGE START OUTCOME
  results+=("$1|$((SECONDS - $2))|$3")
}
# The log without ninja's progress lines: the commands that failed and their errors.
show_log() {
  grep -vE '^\[[0-9]+/[0-9]+\] ' "$1" | tail -n 200
}

# -- building: every preset the checks use, one after the other, each into its own log.
t=$SECONDS
echo "building: the images, the fuzz targets, the host tests (ASan + UBSan) and the optimised build"
build_ok=1
for preset in firmware fuzz host release; do
  targets=()
  [[ $preset == release ]] && targets=(--target boardsim long_tests)
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"; } \
      >"$logs/build-$preset.log" 2>&1; then
    echo "building: the $preset build FAILED (log: build/logs/build-$preset.log):"
    show_log "$logs/build-$preset.log"
    build_ok=0
    break
  fi
  if [[ $preset == fuzz ]]; then
    fuzz_log=$logs/fuzz.log
    tests/fuzz/run.sh build/fuzz "$fuzz_seconds" >"$fuzz_log" 2>&1 &
    fuzz_pid=$!
    fuzz_started=$SECONDS
    for _ in $(seq 50); do [[ -s $fuzz_log ]] && break; sleep 0.1; done
    head -n 1 "$fuzz_log"
  fi
done
if [[ $build_ok == 1 ]]; then record building "$t" "done"; else record building "$t" "FAILED"; failed=1; fi

if [[ $build_ok == 1 ]]; then
  # -- static analysis: its first line says what it covers.
  t=$SECONDS
  JOBS=$jobs scripts/static_analysis.sh build/host >"$logs/static-analysis.log" 2>&1
  lint_status=$?
  head -n 1 "$logs/static-analysis.log"
  if [[ $lint_status == 0 ]]; then
    record "static analysis" "$t" "clean"
  else
    tail -n +2 "$logs/static-analysis.log"
    record "static analysis" "$t" "FOUND PROBLEMS"
    failed=1
  fi

  # -- the tests: the sanitizer build's, then the long runs on the optimised build.
  t=$SECONDS
  echo "host tests: $(ctest --preset host -N 2>/dev/null | sed -n 's/^Total Tests: //p') tests, ASan + UBSan build"
  scripts/ctest_report.py "host tests" --preset host -j "$jobs" | tee "$logs/host-tests.log"
  status=${PIPESTATUS[0]}
  record "host tests" "$t" "$(tail -n 1 "$logs/host-tests.log" | sed 's/^host tests: //')"
  [[ $status == 0 ]] || failed=1

  t=$SECONDS
  echo "long runs: $(ctest --preset optimised -N 2>/dev/null | sed -n 's/^Total Tests: //p') tests (soak, golden logs, README), optimised build"
  scripts/ctest_report.py "long runs" --preset optimised -j "$jobs" | tee "$logs/long-runs.log"
  status=${PIPESTATUS[0]}
  record "long runs" "$t" "$(tail -n 1 "$logs/long-runs.log" | sed 's/^long runs: //')"
  [[ $status == 0 ]] || failed=1
fi

if [[ -n ${fuzz_pid:-} ]]; then
  wait "$fuzz_pid"
  fuzz_status=$?
  if [[ $fuzz_status == 0 ]]; then
    record fuzzing "$fuzz_started" "no fault"
  else
    tail -n +2 "$fuzz_log"
    record fuzzing "$fuzz_started" "FAULT (build/logs/fuzz.log)"
    failed=1
  fi
fi

verdict=passed
[[ $failed == 0 ]] || verdict=FAILED
echo "make test: $verdict in $(elapsed $((SECONDS - started)))"
for r in "${results[@]}"; do
  IFS='|' read -r stage seconds outcome <<<"$r"
  printf '  %-16s %6s  %s\n' "$stage" "$(elapsed "$seconds")" "$outcome"
done
exit $failed
