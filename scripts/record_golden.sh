#!/usr/bin/env bash
# Rewrites the golden frame logs, tests/golden/<image>.jsonl.gz, from the built images: every frame
# of one show pass (trio-white: until it idles) with its cycle, as `boardsim --frames-out` writes it.
# Run it only for an intended change of the show (`make golden` builds first).
# usage: record_golden.sh BOARDSIM FIRMWARE_DIR GOLDEN_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
boardsim=$1 firmware_dir=$2 golden_dir=$3

# The images firmware_image() declares (firmware/images.cmake); every one must be built.
mapfile -t images < <(cmake -P "$root/cmake/image_list.cmake")
[[ ${#images[@]} -gt 0 ]] || { echo "record_golden: no images declared" >&2; exit 1; }
for image in "${images[@]}"; do
  [[ -f $firmware_dir/$image.elf ]] || { echo "record_golden: $firmware_dir/$image.elf is missing (make firmware)" >&2; exit 1; }
done
mkdir -p "$golden_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for image in "${images[@]}"; do
  "$boardsim" --batch --frames-out "$work/$image.jsonl" "$firmware_dir/$image.elf" >"$work/$image.summary"
  gzip -9 -n -c "$work/$image.jsonl" >"$work/$image.jsonl.gz"
  mv "$work/$image.jsonl.gz" "$golden_dir/$image.jsonl.gz"
  echo "golden: $golden_dir/$image.jsonl.gz ($(wc -l <"$work/$image.jsonl") frames)"
done
