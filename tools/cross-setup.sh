#!/usr/bin/env bash
# Installs what the cross builds need (Debian 12), on top of what tools/setup.sh installs: for
# each target named (arm64, armhf, i386; all three by default) Debian's cross compiler and the
# target's own zlib, GoogleTest and Google Benchmark through multiarch, and qemu-user to run
# the ARM programs. Safe to run again.
#
#   tools/cross-setup.sh [arm64] [armhf] [i386]
#
# g++-multilib is never wanted here: it conflicts with the cross compilers and removes them.
set -euo pipefail
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(arm64 armhf i386)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Another apt run on the machine holds the lock for a while; wait for it rather than fail.
apt=(-o DPkg::Lock::Timeout=900)

pkgs=()
added=0
for arch in "${targets[@]}"; do
  case $arch in
    arm64) pkgs+=(g++-aarch64-linux-gnu qemu-user) ;;
    armhf) pkgs+=(g++-arm-linux-gnueabihf qemu-user) ;;
    i386) pkgs+=(g++-i686-linux-gnu) ;;
    *) echo "cross-setup: unknown target $arch (arm64, armhf or i386)" >&2; exit 2 ;;
  esac
  pkgs+=("zlib1g-dev:$arch" "libgtest-dev:$arch" "libbenchmark-dev:$arch")
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
    added=1
  fi
done

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $added = 1 ]; then
  $SUDO apt-get "${apt[@]}" update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
