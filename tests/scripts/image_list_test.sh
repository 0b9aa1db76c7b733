#!/usr/bin/env bash
# A sixth image declared with one firmware_image() call, in a scratch copy of the tree, must reach
# every consumer of the image list: the Makefile, compare_boardsim.sh, record_golden.sh,
# static_analysis.sh (its target pass), the firmware build and the host build (host variants, the
# tests' image list and boards, the size budgets, the pin agreement check). It runs on a new board:
# one pin header in the firmware, one row in the simulator's board table.
# usage: image_list_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree"
for part in CMakeLists.txt CMakePresets.json Makefile cmake firmware model scripts sim tests; do
  cp -r "$source_dir/$part" "$tree/"
done
cp -r "$tree/firmware/images/trio_white" "$tree/firmware/images/sixth_image"
cat >>"$tree/firmware/images.cmake" <<'CMAKE'

firmware_image(sixth-image
  MAIN images/sixth_image/main.cpp
  SOURCES link/sixteen_channel_link.cpp leds/planar_leds.cpp
  INCLUDES images/sixth_image
  BOARD sixth
  BUDGET 2100 288)
CMAKE
# Its board, new: the firmware's pin header (board/<board>_pins.h, PINS left out) and one row of the
# simulator's board table.
cat >"$tree/firmware/board/sixth_pins.h" <<'CPP'
#pragma once
#include "board/pin.h"

namespace sixth_pins {
using DataLine = Pin<1, 0>;
using ShiftClockLine = Pin<1, 1>;
using LatchLine = Pin<1, 2>;
using BlankLine = Pin<1, 3>;
}  // namespace sixth_pins
CPP
python3 - "$tree/sim/core/include/sim/board/board_table.h" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
start = "inline constexpr BoardProfile kBoardTable[] = {\n"
row = """    {"sixth", "SendSixthData", chain::DriverKind::kTwentyFourChannel, 1, 8, interleaved,
     link_lines({.data = {1, 0}, .shift_clock = {1, 1}, .latch = {1, 2}, .blank = {1, 3}})},
"""
if start not in text:
    sys.exit(f"no '{start.strip()}' in {path}: update this test")
open(path, "w").write(text.replace(start, start + row, 1))
PY

failures=0
check() {  # check LABEL COMMAND...: the command must succeed
  local label=$1
  shift
  if "$@"; then
    echo "ok: $label"
  else
    echo "FAILED: $label"
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$2" "$1"; }

# The Makefile: the list `make help` prints and the names `make run IMAGE=...` accepts.
make -s -C "$tree" help >"$scratch/help.txt"
check "make help lists it" has "$scratch/help.txt" "images: trio-effects duo-effects single-breath trio-white sixth-image"
check "make run accepts it" make -s -C "$tree" check-image IMAGE=sixth-image

# The scripts, with stand-ins for boardsim and the analysers that only record what they are given.
bin=$scratch/bin
mkdir -p "$bin" "$scratch/firmware"
cat >"$bin/fake-boardsim" <<'SH'
#!/usr/bin/env bash
# Writes one line into each output it is asked for and names its image in the summary.
while [[ $# -gt 0 ]]; do
  case $1 in
    --frames-out|--vcd) echo "{\"index\":0}" >"$2"; shift 2 ;;
    --seconds) shift 2 ;;
    *) image=$1; shift ;;
  esac
done
echo "ran $image"
SH
for tool in run-clang-tidy-14 clang-tidy-14 cppcheck; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s/analysers.log"\n' "$tool" "$scratch" >"$bin/$tool"
done
chmod +x "$bin"/*
for image in trio-effects duo-effects single-breath trio-white sixth-image; do
  : >"$scratch/firmware/$image.elf"
done

"$tree/scripts/compare_boardsim.sh" "$bin/fake-boardsim" "$bin/fake-boardsim" "$scratch/firmware" \
  >"$scratch/compare.txt" 2>&1 || true
check "compare_boardsim.sh compares it" has "$scratch/compare.txt" "compare: sixth-image (one pass): identical"

"$tree/scripts/record_golden.sh" "$bin/fake-boardsim" "$scratch/firmware" "$scratch/golden" \
  >"$scratch/golden.txt" 2>&1 || true
check "record_golden.sh records it" test -s "$scratch/golden/sixth-image.jsonl.gz"

mkdir -p "$scratch/host-build"
echo '[]' >"$scratch/host-build/compile_commands.json"
PATH=$bin:$PATH "$tree/scripts/static_analysis.sh" "$scratch/host-build" >"$scratch/lint.txt" 2>&1 || true
touch "$scratch/analysers.log"
check "static_analysis.sh checks its main with its own include folder" \
  grep -qE "clang-tidy-14 --quiet $tree/firmware/images/sixth_image/main.cpp -- .* -I$tree/firmware/images/sixth_image" \
  "$scratch/analysers.log"

# The CMake builds: configured only, which is where the list is read.
cmake -S "$tree" -B "$scratch/fw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/arm-none-eabi.cmake" \
  -DFIRMWARE_OUTPUT_DIR="$scratch/fw/out" >"$scratch/fw.txt" 2>&1 || cat "$scratch/fw.txt"
check "the firmware build links it" has "$scratch/fw/build.ninja" "$scratch/fw/out/sixth-image.elf"
check "the size table lists it" has "$scratch/fw/build.ninja" "$scratch/fw/out/sixth-image.elf:"

cmake -S "$tree" -B "$scratch/host" -G Ninja -DHOST_SANITIZERS=OFF -DFIRMWARE_OUTPUT_DIR="$scratch/fw/out" \
  >"$scratch/host.txt" 2>&1 || cat "$scratch/host.txt"
check "the host build has its host variant" has "$scratch/host/build.ninja" "libsixth-image-host.a"
check "the tests run over it" \
  grep -qF 'FIRMWARE_IMAGE_LIST=\"trio-effects,duo-effects,single-breath,trio-white,sixth-image\"' \
  "$scratch/host/build.ninja"
check "the size budget covers it" grep -rqF "sixth-image:2100:288" "$scratch/host/tests"
check "the board test knows its board" \
  grep -qF 'FIRMWARE_IMAGE_BOARDS=\"trio-effects=trio,duo-effects=duo,single-breath=single,trio-white=trio,sixth-image=sixth\"' \
  "$scratch/host/build.ninja"

# The pin agreement check, generated from the list: it holds the new board's pin header against its
# new row, builds with them, and fails, naming the board and the line, when one pin is moved.
agreement=$scratch/host/tests/firmware/board/pin_agreement.cpp
check "the pin agreement check covers its board" \
  grep -qF 'agrees<sixth_pins::LatchLine>("sixth", chain::Line::kLatch)' "$agreement"
build_agreement() { cmake --build "$scratch/host" --target pin_agreement >"$scratch/agreement.txt" 2>&1; }
check "the pin agreement check builds with its board's row" build_agreement
sed -i 's/LatchLine = Pin<1, 2>/LatchLine = Pin<1, 5>/' "$tree/firmware/board/sixth_pins.h"
build_agreement || true
check "a moved pin of its board fails the pin agreement check" \
  has "$scratch/agreement.txt" "static assertion failed: sixth board, board/sixth_pins.h: latch line"

[[ $failures -eq 0 ]] || { echo "$failures consumer(s) do not see the sixth image"; exit 1; }
