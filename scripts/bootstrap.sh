#!/usr/bin/env bash
# Installs the Debian packages that the build, the simulator and the tests need, when missing: one
# line a step, apt's own output kept in build/logs/bootstrap.log and shown only when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

viewers=0
[[ ${1:-} == --viewers ]] && viewers=1

packages=(
  make cmake ninja-build g++ pkg-config python3
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
  googletest libgtest-dev libgmock-dev
  libunicorn-dev libcapstone-dev libelf-dev libdw-dev libcli11-dev libcairo2-dev nlohmann-json3-dev zlib1g-dev
  gdb-multiarch sigrok-cli gtkwave xvfb xdotool imagemagick librsvg2-bin lcov valgrind
  clang-14 libclang-rt-14-dev clang-tidy-14 cppcheck
  chromium
  libyaml-cpp-dev python3-yaml python3-junitparser python3-jsonschema
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# npm: Debian's package, unless a Node.js that brings its own is installed.
[[ $viewers == 1 ]] && ! command -v npm >/dev/null && missing+=(npm)
[[ ${#missing[@]} -eq 0 && $viewers == 0 ]] && exit 0
# With --viewers (make host, make test): the timeline viewer the --trace test opens traces in
# (tools/speedscope, locked), in build/node, installed again whenever the lock file there differs
# from the one in tools/. Other builds (make run) need no npm.
install_viewers() {
  [[ $viewers == 1 ]] || return 0
  local dir=$root/build/node
  cmp -s "$root/tools/speedscope/package-lock.json" "$dir/package-lock.json" &&
    [[ -f $dir/node_modules/speedscope/dist/release/index.html ]] && return 0
  mkdir -p "$dir"
  cp "$root/tools/speedscope/package.json" "$root/tools/speedscope/package-lock.json" "$dir/"
  step "installing the timeline viewer for the tests (npm ci in build/node)" \
    npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts
}

log=$root/build/logs/bootstrap.log
mkdir -p "$(dirname "$log")"
: >"$log"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# step DESCRIPTION COMMAND...: one line, the command's output into the log.
step() {
  local what=$1
  shift
  local start
  echo "bootstrap: $what"
  echo "== $*" >>"$log"
  start=$(wc -l <"$log")
  if ! "$@" >>"$log" 2>&1; then
    echo "bootstrap: FAILED: $what; the end of its output (all of it in $log):" >&2
    tail -n +"$((start + 1))" "$log" | tail -n 40 >&2
    exit 1
  fi
}
if [[ ${#missing[@]} -gt 0 ]]; then
  step "updating the package lists" "${sudo[@]}" apt-get update
  step "installing ${#missing[@]} packages: ${missing[*]}" \
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  echo "bootstrap: done (apt's output in ${log#"$root"/})"
fi
install_viewers
