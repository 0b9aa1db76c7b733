#!/usr/bin/env bash
# Runs two boardsim programs on every image with the same options and checks that the frames (JSON
# Lines), the value change dump and the summary are byte-identical. The reference is typically a
# boardsim built from an earlier commit:
#   git worktree add --detach /tmp/ref <commit>
#   (cd /tmp/ref && cmake --preset release && cmake --build --preset release --target boardsim)
#   scripts/compare_boardsim.sh /tmp/ref/build/bin/boardsim build/bin/boardsim
# (the release preset is the build `make run` gives; a plain -O3 build without its link-time
# optimisation stops at a false -Wrestrict warning of GCC 12 in the standard library's strings)
# usage: scripts/compare_boardsim.sh REF_BOARDSIM NEW_BOARDSIM [FIRMWARE_DIR]   (default build/firmware)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 2 ]] || { echo "usage: $0 REF_BOARDSIM NEW_BOARDSIM [FIRMWARE_DIR]" >&2; exit 2; }
ref=$1
new=$2
firmware=${3:-$root/build/firmware}
# The images firmware_image() declares (firmware/images.cmake).
mapfile -t images < <(cmake -P "$root/cmake/image_list.cmake")
[[ ${#images[@]} -gt 0 ]] || { echo "compare: no images declared in firmware/images.cmake" >&2; exit 2; }
# One show pass (trio-white: until it idles), and a run that ends inside a pass.
option_sets=("" "--seconds 1.5")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for image in "${images[@]}"; do
  elf=$firmware/$image.elf
  [[ -f $elf ]] || { echo "compare: $elf is missing (make firmware)" >&2; exit 2; }
  for options in "${option_sets[@]}"; do
    for side in ref new; do
      program=$ref
      [[ $side == new ]] && program=$new
      out=$work/$side
      mkdir -p "$out"
      # shellcheck disable=SC2086  # the option set is a list of words
      "$program" --batch $options --frames-out "$out/frames.jsonl" --vcd "$out/pins.vcd" "$elf" \
        >"$out/summary.txt" 2>"$out/stderr.txt" || echo "exit $?" >>"$out/summary.txt"
    done
    label="$image ${options:-(one pass)}"
    same=1
    for file in frames.jsonl pins.vcd summary.txt stderr.txt; do
      if ! cmp -s "$work/ref/$file" "$work/new/$file"; then
        same=0
        echo "compare: $label: $file differs"
        diff "$work/ref/$file" "$work/new/$file" | head -5 || true
      fi
    done
    if [[ $same == 1 ]]; then
      echo "compare: $label: identical ($(wc -l <"$work/new/frames.jsonl") frames, $(wc -l <"$work/new/pins.vcd") VCD lines)"
    else
      status=1
    fi
    rm -rf "$work/ref" "$work/new"
  done
done
exit $status
