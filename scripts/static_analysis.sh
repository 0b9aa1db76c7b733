#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck (cppcheck-suppressions.txt) over the firmware, the chain
# model and the simulator. Both read the host build's compilation database (it compiles the firmware
# sources on the host backend too); then the firmware sources are checked as the target compiles them
# (start-up, target platform backend), which no host build does.
# usage: scripts/static_analysis.sh [BUILD_DIR]    (default build/host; JOBS: parallel jobs, default nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/host}" && pwd)
jobs=${JOBS:-$(nproc)}
[[ -f $build/compile_commands.json ]] || { echo "static analysis: no $build/compile_commands.json; build the host preset first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scope="$root/(firmware|sim|model)/"

# Our sources only: the tests stay out. The fuzz entry points, compiled into the replay tests, come
# without the tests' precompiled header (GCC's, which clang cannot read): each includes what it uses.
python3 - "$build/compile_commands.json" "$work/compile_commands.json" "$root" <<'PY'
import json, re, sys
db, out, root = sys.argv[1], sys.argv[2], sys.argv[3]
keep = [e for e in json.load(open(db))
        if any(e["file"].startswith(f"{root}/{d}/") for d in ("firmware", "sim", "model"))]
for e in keep:
    e["command"] = re.sub(r" -Winvalid-pch| -include \S*/cmake_pch\.hxx", "", e["command"])
json.dump(keep, open(out, "w"), indent=1)
PY

fw=$root/firmware
# One check a source file and include set: start-up and the target backend, then each declared
# image's sources (firmware/images.cmake) with its own include folders, side by side.
units=$work/target_units
: >"$units"
for source in "$fw"/startup/*.cpp "$fw"/platform/target/*.cpp; do
  printf '%s\t\n' "$source" >>"$units"
done
cmake -D FIELDS=sources -P "$root/cmake/image_list.cmake" >"$work/images" ||
  { echo "static analysis: cannot read the image list (firmware/images.cmake)" >&2; exit 2; }
while IFS=$'\t' read -r _ includes sources; do
  flags=
  for dir in $includes; do flags+=" -I$fw/$dir"; done
  for source in $sources; do printf '%s\t%s\n' "$fw/$source" "$flags" >>"$units"; done
done <"$work/images"
sort -u -o "$units" "$units"
files=$( (python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
           "$work/compile_commands.json"; cut -f1 "$units") | sort -u | wc -l)
echo "static analysis: clang-tidy and cppcheck over $files files"

status=0
if run-clang-tidy-14 -p "$work" -quiet -j "$jobs" "$scope" >"$work/tidy.log" 2>&1; then
  echo "static analysis: clang-tidy (host build) clean"
else
  status=1
  grep -vE '^(clang-tidy-14 |[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)' \
    "$work/tidy.log" | sed 's/\x1b\[[0-9;]*m//g' || true
  echo "static analysis: clang-tidy (host build) FOUND PROBLEMS"
fi

# The firmware once more as the target compiles it (target platform backend, start-up), with clang
# in place of the cross GCC: its C++ library headers, Cortex-M4F flags, each image's own binding.
target_args=(--target=arm-none-eabi -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 -std=c++20
             -ffreestanding -fno-exceptions -fno-rtti
             -I "$root/firmware" -I "$root/firmware/platform/include" -I "$root/firmware/platform/target/include")
while read -r dir; do
  target_args+=(-isystem "$dir")
done < <(arm-none-eabi-g++ -xc++ -E -v /dev/null 2>&1 |
         sed -n '/<...> search starts here:/,/End of search list/p' | grep '^ ' |
         grep -v '/gcc/arm-none-eabi/[0-9.]*/include')  # GCC's own headers stay out; clang has its own
export TARGET_ARGS="${target_args[*]}"
# One unit: clang-tidy on SOURCE<tab>FLAGS, its findings printed only when it fails.
tidy_unit() {
  local source flags log
  IFS=$'\t' read -r source flags <<<"$1"
  # shellcheck disable=SC2086  # TARGET_ARGS and flags are lists of words without spaces
  log=$(clang-tidy-14 --quiet "$source" -- $TARGET_ARGS $flags 2>&1) || { printf '%s\n' "$log"; return 1; }
}
export -f tidy_unit
# shellcheck disable=SC2016  # $1 is the inner shell's
if xargs -d '\n' -P "$jobs" -n 1 bash -c 'tidy_unit "$1"' _ <"$units" >"$work/target_tidy.log" 2>&1; then
  echo "static analysis: clang-tidy (target build of the firmware) clean"
else
  status=1
  grep -vE '^([0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter)' "$work/target_tidy.log" || true
  echo "static analysis: clang-tidy (target build of the firmware) FOUND PROBLEMS"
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
