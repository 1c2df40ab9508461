#!/usr/bin/env bash
# Installs what the build and the tests need (Debian). Safe to run again.
set -euo pipefail
# clang builds the sanitizer run of .ci/run; libclang-rt-14-dev holds the sanitizer runtimes,
# which clang's packages only recommend.
# libc++ (libc++-14-dev) builds CI's run on LLVM's standard library; pkgconf answers the
# pkg-config consumer's check.
pkgs=(build-essential cmake ninja-build googletest libgtest-dev libbenchmark-dev
      nlohmann-json3-dev binutils-m68k-linux-gnu gcc-12-m68k-linux-gnu z80asm zlib1g-dev
      clang libclang-rt-14-dev libc++-14-dev libc++abi-14-dev pkgconf)
# Installed for this machine's own architecture (or for all): on a multiarch machine a package
# may be installed for several, which `dpkg -s` refuses to tell apart.
native=$(dpkg --print-architecture)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${db:Status-Abbrev} ${Architecture}\n' "$p" 2>/dev/null |
      grep -Eq "^ii +($native|all)\$" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
