#!/usr/bin/env bash
# `make run IMAGE=...` with a name that is not an image: refused with status 2 and one line naming
# it as typed, before any shell or make itself sees it as a command (command substitutions,
# backquotes, make functions). The images themselves pass.
# usage: make_image_name_test.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
source_dir=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

for image in trio-effects trio-white; do
  make -s -C "$source_dir" check-image IMAGE="$image" >/dev/null 2>&1 || fail "$image refused"
done

m=$scratch/ran
names=(
  "\`touch $m\`"
  "\$(touch $m)"
  "\$\$(touch $m)"
  "\$(shell touch $m)"
  "trio-effects;touch $m"
  "trio-effects \$(shell touch $m)"
  "it's \"quoted\""
  "trio-effects duo-effects"
)
for name in "${names[@]}"; do
  make -s -C "$source_dir" check-image IMAGE="$name" >"$scratch/out" 2>"$scratch/err"
  status=$?
  [[ $status -eq 2 ]] || fail "[$name]: status $status"
  [[ -e $m ]] && fail "[$name]: the command ran"
  rm -f "$m"
  # make's own line about the failed recipe follows the one of ours.
  line=$(head -n 1 "$scratch/err")
  expected="make run: no image '$name'; the images are: "
  [[ $line == "$expected"* ]] || fail "[$name]: told '$line'"
done
[[ $failures -eq 0 ]] || exit 1
echo "ok: ${#names[@]} names refused, none run"
