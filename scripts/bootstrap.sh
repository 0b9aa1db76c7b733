#!/usr/bin/env bash
# Installs the Debian packages that the build, the simulator and the tests need, when missing.
set -euo pipefail

packages=(
  make cmake ninja-build g++ pkg-config python3
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
  googletest libgtest-dev libgmock-dev
  libunicorn-dev libcapstone-dev libelf-dev libdw-dev libcli11-dev libcairo2-dev nlohmann-json3-dev zlib1g-dev
  gdb-multiarch sigrok-cli gtkwave xvfb xdotool imagemagick librsvg2-bin lcov valgrind
  clang-14 libclang-rt-14-dev clang-tidy-14 cppcheck
  chromium
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "bootstrap: installing ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
