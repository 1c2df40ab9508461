#!/usr/bin/env bash
# Installs what the build and the tests need (Debian). Safe to run again.
set -euo pipefail
# clang builds the sanitizer run of .ci/run; libclang-rt-14-dev holds the sanitizer runtimes,
# which clang's packages only recommend.
pkgs=(build-essential cmake ninja-build googletest libgtest-dev libbenchmark-dev
      nlohmann-json3-dev binutils-m68k-linux-gnu gcc-12-m68k-linux-gnu z80asm zlib1g-dev
      clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
