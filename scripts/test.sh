#!/bin/bash
# Builds quillex and runs the whole test suite twice: once as shipped and
# once under AddressSanitizer and UndefinedBehaviorSanitizer; then the
# Windows build's end-to-end cases under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Who may include whom, and who may write to standard output or end the
# process (scripts/check-layers.py): a breach fails the run before any build.
python3 scripts/check-layers.py

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLEX_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLEX_SANITIZE=ON -DQUILLEX_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# A short coverage-guided fuzz run of the whole conversion (bounded: 90 s on
# at most 4 cores); scripts/fuzz.sh runs longer campaigns.
fuzz_jobs=$(( jobs < 4 ? jobs : 4 ))
scripts/fuzz.sh 90 "$fuzz_jobs"

# The benchmark harness on small inputs, so that it cannot rot; its timings
# are not judged here (bench/run.sh reports, it does not fail on a goal).
scripts/install-deps.sh bench
bench/run.sh --small

# The Debian package: built with cpack, lintian-clean, and its installed
# quillex and manual page working (scripts/check-package.sh).
scripts/check-package.sh

# The Windows build: cross-built with mingw-w64, its end-to-end cases run
# under wine against the same golden files.
scripts/test-windows.sh

# The output must not depend on the host's byte order or on whether char
# is signed: s390x (big-endian, unsigned char) and aarch64 (unsigned char)
# builds under qemu-user, against the same golden files.
scripts/test-hosts.sh

# The Windows download: the zip made, unpacked, and its quillex.exe under
# wine converting the example as the Linux build does.
scripts/package-windows.sh
