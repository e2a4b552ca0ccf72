#!/bin/bash
# Installs with apt-get whatever the build and the tests need and this
# machine lacks (Debian 12). Uses sudo when not run as root.
#   install-deps.sh [fuzz|bench]
#     fuzz:  also clang-14 and its libFuzzer runtime
#     bench: also the benchmark's peers and input makers
set -euo pipefail
packages=(cmake g++ make libgtest-dev diffutils python3 time)
if [ "${1:-}" = fuzz ]; then packages+=(clang-14 libclang-rt-14-dev); fi
if [ "${1:-}" = bench ]; then packages+=(hyperfine llvm binutils-mingw-w64-i686 libc6-dev); fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
