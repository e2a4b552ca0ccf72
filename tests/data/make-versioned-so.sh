#!/bin/bash
# Builds the shared objects with symbol versioning in versioned/ from the
# sources and version scripts beside them:
#   libversioned.so  x86-64, own versions and versions needed from libc
#                    and libm (gcc -shared, host binutils, glibc);
#   libbase-be.so    32-bit big-endian ARM, own versions only;
#   libuser-be.so    32-bit big-endian ARM, own version, and versions
#                    needed from libbase-be.so (arm-none-eabi-gcc, no libc).
# Debug information is stripped; .symtab stays, so the static symbols lead
# the symbol list while .gnu.version belongs to .dynsym.
# CI only reads the results; run this by hand when an object has to change,
# then compare each <name>.expected with readelf -V <name>.so by hand
# (versions, flags, hashes, counts and names) before checking it in. The
# unit test rewrites the .expected files when run with
# QUILLEX_UPDATE_EXPECTED=1:
#   QUILLEX_UPDATE_EXPECTED=1 build/tests/quillex_tests \
#       --gtest_filter='DumpVersionsFixtures.*'
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/versioned"

common=(-shared -fPIC -O1 -g0 -fno-ident -Wl,--build-id=none)

gcc "${common[@]}" -Wl,-z,noseparate-code -Wl,--version-script=versioned.map \
    -Wl,-soname,libversioned.so.1 -o libversioned.so versioned.c -lm
strip --strip-debug libversioned.so

arm=(arm-none-eabi-gcc -mbig-endian -nostdlib "${common[@]}")
"${arm[@]}" -Wl,--version-script=base.map -Wl,-soname,libbase-be.so -o libbase-be.so base.c
"${arm[@]}" -Wl,--version-script=user.map -Wl,-soname,libuser-be.so -o libuser-be.so \
    user.c libbase-be.so
arm-none-eabi-strip --strip-debug libbase-be.so libuser-be.so

{
    echo "# made by make-versioned-so.sh with:"
    gcc --version | head -1
    ld --version | head -1
    ldd --version | head -1
    arm-none-eabi-gcc --version | head -1
    arm-none-eabi-ld --version | head -1
} > VERSIONS
