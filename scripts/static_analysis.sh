#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck (cppcheck-suppressions.txt) over the firmware, the chain
# model and the simulator. Both read the host build's compilation database (it compiles the firmware
# sources on the host backend too); then the firmware sources are checked as the target compiles them
# (start-up, target platform backend), which no host build does.
# usage: scripts/static_analysis.sh [BUILD_DIR]    (default build/host)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/host}" && pwd)
jobs=$(nproc)
[[ -f $build/compile_commands.json ]] || { echo "static analysis: no $build/compile_commands.json; build the host preset first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scope="$root/(firmware|sim|model)/"

# Our sources only: the tests stay out.
python3 - "$build/compile_commands.json" "$work/compile_commands.json" "$root" <<'PY'
import json, sys
db, out, root = sys.argv[1], sys.argv[2], sys.argv[3]
keep = [e for e in json.load(open(db))
        if any(e["file"].startswith(f"{root}/{d}/") for d in ("firmware", "sim", "model"))]
json.dump(keep, open(out, "w"), indent=1)
PY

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
fw=$root/firmware
target_tidy() { clang-tidy-14 --quiet "$@" >>"$work/target_tidy.log" 2>&1; }
if target_tidy "$fw"/startup/*.cpp "$fw"/platform/target/*.cpp "$fw"/link/*.cpp "$fw"/leds/*.cpp \
       "$fw"/effects/stepped_breath.cpp "$fw"/images/single_breath/main.cpp -- "${target_args[@]}" &&
   target_tidy "$fw"/images/trio_white/main.cpp -- "${target_args[@]}" -I "$fw/images/trio_white" &&
   target_tidy "$fw"/images/trio_effects/main.cpp "$fw"/effects/breathing.cpp "$fw"/effects/chasing.cpp \
       -- "${target_args[@]}" -I "$fw/images/trio_effects" &&
   target_tidy "$fw"/images/duo_effects/main.cpp "$fw"/effects/breathing.cpp "$fw"/effects/chasing.cpp \
       -- "${target_args[@]}" -I "$fw/images/duo_effects"; then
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
