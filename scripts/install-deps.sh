#!/bin/bash
# Installs with apt-get whatever the build and the tests need and this
# machine lacks (Debian 12). Uses sudo when not run as root.
#   install-deps.sh [fuzz|bench|windows|package]
#     fuzz:    also clang-14 and its libFuzzer runtime
#     bench:   also the benchmark's peers and input makers
#     windows: also the mingw-w64 cross compiler and 64-bit wine, to build
#              and run quillex.exe, and strace to watch its files
#     package: also what builds and checks the Debian package: dpkg-dev
#              (shlibdeps, buildflags), file, lintian, mandoc and man-db
#     hosts:   also the s390x and aarch64 cross compilers (static C and C++
#              libraries included) and qemu-user, to run quillex on a
#              big-endian host and on another unsigned-char host
#     package-windows: also what makes the Windows zip: zip and unzip,
#              mandoc, and col (bsdextrautils) to flatten its text page
set -euo pipefail
packages=(cmake g++ make libgtest-dev diffutils python3 time)
if [ "${1:-}" = fuzz ]; then packages+=(clang-14 libclang-rt-14-dev); fi
# A console program needs none of wine's graphics, sound or font libraries.
options=()
if [ "${1:-}" = windows ]; then
    packages+=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine strace)
    options+=(--no-install-recommends)
fi
if [ "${1:-}" = bench ]; then packages+=(llvm binutils-mingw-w64-i686 libc6-dev); fi
if [ "${1:-}" = package ]; then packages+=(dpkg-dev file lintian mandoc man-db groff-base gzip); fi
# qemu runs the statically linked programs directly; binfmt is not needed.
if [ "${1:-}" = hosts ]; then
    packages+=(g++-s390x-linux-gnu libc6-dev-s390x-cross g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user)
    options+=(--no-install-recommends)
fi
if [ "${1:-}" = package-windows ]; then packages+=(zip unzip mandoc bsdextrautils); fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
