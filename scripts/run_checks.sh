#!/usr/bin/env bash
# Everything `make test` checks, in stages, each announced on one line when it starts, with its
# output kept in build/logs/ and shown only when it fails; a verdict with the time of each stage
# ends the run. Fuzzing runs in the background from the end of its build, static analysis beside the
# long runs.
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

# -- building: the images and the fuzz targets first (fuzzing then starts in the background), then
# the sanitizer build and the optimised build side by side; each preset into its own log.
build() {  # build PRESET [TARGET...]
  local preset=$1
  shift
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"; } \
    >"$logs/build-$preset.log" 2>&1
}
build_failed() {  # build_failed PRESET
  echo "building: the $1 build FAILED (log: build/logs/build-$1.log):"
  show_log "$logs/build-$1.log"
  build_ok=0
}
t=$SECONDS
echo "building: the images, the fuzz targets, the host tests (ASan + UBSan) and the optimised build"
build_ok=1
build firmware || build_failed firmware
if [[ $build_ok == 1 ]]; then build fuzz || build_failed fuzz; fi
if [[ $build_ok == 1 ]]; then
  fuzz_log=$logs/fuzz.log
  (
    start=$SECONDS
    tests/fuzz/run.sh build/fuzz "$fuzz_seconds"
    status=$?
    echo $((SECONDS - start)) >"$logs/fuzz.seconds"
    exit $status
  ) >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
  for _ in $(seq 50); do [[ -s $fuzz_log ]] && break; sleep 0.1; done
  head -n 1 "$fuzz_log"
  build release boardsim long_tests &
  release_pid=$!
  build host || build_failed host
  wait "$release_pid" || build_failed release
fi
if [[ $build_ok == 1 ]]; then record building "$t" "done"; else record building "$t" "FAILED"; failed=1; fi

# Runs ctest through the compact report: run_tests TITLE PRESET DESCRIPTION.
run_tests() {
  local title=$1 preset=$2 t=$SECONDS status
  echo "$title: $(ctest --preset "$preset" -N 2>/dev/null | sed -n 's/^Total Tests: //p') tests, $3"
  scripts/ctest_report.py "$title" --preset "$preset" -j "$jobs" | tee "$logs/$preset-tests.log"
  status=${PIPESTATUS[0]}
  record "$title" "$t" "$(tail -n 1 "$logs/$preset-tests.log" | sed "s/^$title: //")"
  [[ $status == 0 ]] || failed=1
}

if [[ $build_ok == 1 ]]; then
  # -- static analysis in the background, beside the long runs (one core each, not timing-bound);
  # its first line says what it covers.
  lint_log=$logs/static-analysis.log
  (
    start=$SECONDS
    JOBS=$jobs scripts/static_analysis.sh build/host
    status=$?
    echo $((SECONDS - start)) >"$logs/static-analysis.seconds"
    exit $status
  ) >"$lint_log" 2>&1 &
  lint_pid=$!
  for _ in $(seq 300); do [[ -s $lint_log ]] && break; sleep 0.1; done
  head -n 1 "$lint_log"

  # -- the tests: the long runs on the optimised build, then the sanitizer build's tests alone.
  run_tests "long runs" optimised "the soak, golden logs and README check on the optimised build"

  wait "$lint_pid"
  lint_status=$?
  lint_time=$(cat "$logs/static-analysis.seconds" 2>/dev/null || echo 0)
  if [[ $lint_status == 0 ]]; then
    results+=("static analysis|$lint_time|clean")
  else
    tail -n +2 "$lint_log"
    results+=("static analysis|$lint_time|FOUND PROBLEMS")
    failed=1
  fi

  run_tests "host tests" host "ASan + UBSan build"
fi

if [[ -n ${fuzz_pid:-} ]]; then
  wait "$fuzz_pid"
  fuzz_status=$?
  fuzz_time=$(cat "$logs/fuzz.seconds" 2>/dev/null || echo 0)
  if [[ $fuzz_status == 0 ]]; then
    results+=("fuzzing|$fuzz_time|$(grep -c 'no fault' "$fuzz_log") targets, no fault")
  else
    tail -n +2 "$fuzz_log"
    results+=("fuzzing|$fuzz_time|FAULT (build/logs/fuzz.log)")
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
