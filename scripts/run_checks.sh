#!/usr/bin/env bash
# Everything `make test` checks, in stages, each announced on one line when it starts, with its
# output kept in build/logs/ and shown only when it fails; a verdict with the time of each stage
# ends the run. The stages overlap: the four builds side by side, fuzzing in the background from the
# end of its build, static analysis from the moment the host build is configured, the long runs
# beside the host tests.
# usage: scripts/run_checks.sh          (JOBS: parallel jobs, default nproc; FUZZ_SECONDS, default 60)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
logs=$root/build/logs
mkdir -p "$logs"
rm -f "$logs"/*.seconds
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
# Waits until FILE has its first line (at most SECONDS), then prints it.
first_line() {  # first_line FILE SECONDS
  for _ in $(seq $(($2 * 10))); do [[ -s $1 ]] && break; sleep 0.1; done
  head -n 1 "$1"
}
# A background stage: its time in seconds goes to build/logs/NAME.seconds, its status is wait's.
timed() {  # timed NAME COMMAND...
  local name=$1 start=$SECONDS status
  shift
  "$@"
  status=$?
  echo $((SECONDS - start)) >"$logs/$name.seconds"
  return $status
}
seconds_of() { cat "$logs/$1.seconds" 2>/dev/null || echo 0; }

# -- building: each preset configured, then built into its own log, all four side by side.
configure() {  # configure PRESET
  cmake --preset "$1" >"$logs/build-$1.log" 2>&1
}
compile() {  # compile PRESET [TARGET...]
  local preset=$1
  shift
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" >>"$logs/build-$preset.log" 2>&1
}
build_failed() {  # build_failed PRESET
  echo "building: the $1 build FAILED (log: build/logs/build-$1.log):"
  show_log "$logs/build-$1.log"
  build_ok=0
}
t=$SECONDS
echo "building: the images, the fuzz targets, the host tests (ASan + UBSan) and the optimised build"
build_ok=1
presets=(firmware fuzz host release)
configure_pids=()
for preset in "${presets[@]}"; do
  configure "$preset" &
  configure_pids+=($!)
done
for i in "${!presets[@]}"; do
  wait "${configure_pids[$i]}" || build_failed "${presets[$i]}"
done

if [[ $build_ok == 1 ]]; then
  # -- static analysis reads the host build's compilation database, there once it is configured,
  # and runs beside the builds and the tests. Its first line says what it covers.
  lint_log=$logs/static-analysis.log
  timed static-analysis env JOBS="$jobs" scripts/static_analysis.sh build/host >"$lint_log" 2>&1 &
  lint_pid=$!

  # -- fuzzing from the end of its build, in the background; its first line says what it runs.
  fuzz_log=$logs/fuzz.log
  fuzz_built=$logs/fuzz-build.status
  : >"$fuzz_log"
  rm -f "$fuzz_built"
  ( compile fuzz
    status=$?
    echo $status >"$fuzz_built"
    [[ $status == 0 ]] || exit $status
    timed fuzz tests/fuzz/run.sh build/fuzz "$fuzz_seconds" >"$fuzz_log" 2>&1 ) &
  fuzz_pid=$!

  compile firmware &
  firmware_pid=$!
  compile release boardsim long_tests &
  release_pid=$!
  first_line "$lint_log" 30
  compile host || build_failed host
  wait "$firmware_pid" || build_failed firmware
  wait "$release_pid" || build_failed release
  # The fuzz targets build in a fraction of the host build's time: by now fuzzing has started.
  for _ in $(seq 600); do [[ -s $fuzz_built ]] && break; sleep 0.1; done
  if [[ $(cat "$fuzz_built" 2>/dev/null) == 0 ]]; then
    first_line "$fuzz_log" 30
  else
    build_failed fuzz
    wait "$fuzz_pid"
    fuzz_pid=
  fi
fi
if [[ $build_ok == 1 ]]; then record building "$t" "done"; else record building "$t" "FAILED"; failed=1; fi

# Runs ctest through the compact report: run_tests TITLE PRESET DESCRIPTION; the report's last line
# ends up in build/logs/PRESET-tests.log.
run_tests() {
  local title=$1 preset=$2 t=$SECONDS status
  echo "$title: $(ctest --preset "$preset" -N 2>/dev/null | sed -n 's/^Total Tests: //p') tests, $3"
  scripts/ctest_report.py "$title" --preset "$preset" -j "$jobs" | tee "$logs/$preset-tests.log"
  status=${PIPESTATUS[0]}
  echo $((SECONDS - t)) >"$logs/$preset-tests.seconds"
  return "$status"
}
# The outcome of a run_tests, from its report's last line.
tests_outcome() {  # tests_outcome TITLE PRESET
  tail -n 1 "$logs/$2-tests.log" | sed "s/^$1: //"
}

if [[ $build_ok == 1 ]]; then
  # -- the tests: the long runs on the optimised build in the background (their report follows the
  # host tests'), the sanitizer build's tests in the foreground.
  run_tests "long runs" optimised "the soak, golden logs and README checks on the optimised build" \
    >"$logs/long-runs.log" 2>&1 &
  long_pid=$!
  first_line "$logs/long-runs.log" 30

  run_tests "host tests" host "ASan + UBSan build" || failed=1
  host_result="host tests|$(seconds_of host-tests)|$(tests_outcome "host tests" host)"

  wait "$long_pid"
  long_status=$?
  tail -n +2 "$logs/long-runs.log"
  [[ $long_status == 0 ]] || failed=1
  results+=("long runs|$(seconds_of optimised-tests)|$(tests_outcome "long runs" optimised)")
  results+=("$host_result")
fi

if [[ -n ${lint_pid:-} ]]; then
  wait "$lint_pid"
  lint_status=$?
  if [[ $lint_status == 0 ]]; then
    results+=("static analysis|$(seconds_of static-analysis)|clean")
  else
    tail -n +2 "$lint_log"
    results+=("static analysis|$(seconds_of static-analysis)|FOUND PROBLEMS")
    failed=1
  fi
fi

if [[ -n ${fuzz_pid:-} ]]; then
  wait "$fuzz_pid"
  fuzz_status=$?
  if [[ $fuzz_status == 0 ]]; then
    results+=("fuzzing|$(seconds_of fuzz)|$(grep -c 'no fault' "$fuzz_log") targets, no fault")
  else
    tail -n +2 "$fuzz_log"
    results+=("fuzzing|$(seconds_of fuzz)|FAULT (build/logs/fuzz.log)")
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
