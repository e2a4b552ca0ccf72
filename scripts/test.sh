#!/bin/bash
# The whole test suite, in nine stages; the README's "What scripts/test.sh
# runs" lists the same stages with the time each takes. Any failure ends
# the run.
#   1 layers     who may include whom, write to stdout or end the process
#   2 native     the build as shipped and its tests (ctest)
#   3 sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   4 fuzz       a short coverage-guided fuzz run
#   5 bench      the benchmark harness on small inputs
#   6 package    the Debian package, built and checked
#   7 windows    the Windows build, its tests under wine
#   8 hosts      s390x and aarch64 builds under qemu-user
#   9 zip        the Windows download, made and checked
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
stage() { echo "== scripts/test.sh stage $1/9: $2"; }

# A breach of the layers (scripts/check-layers.py) fails the run before
# any build.
stage 1 layers
python3 scripts/check-layers.py

stage 2 native
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLEX_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

stage 3 sanitize
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLEX_SANITIZE=ON -DQUILLEX_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# Bounded: 90 s on at most 4 cores; scripts/fuzz.sh runs longer campaigns.
stage 4 fuzz
fuzz_jobs=$(( jobs < 4 ? jobs : 4 ))
scripts/fuzz.sh 90 "$fuzz_jobs"

# Run so that the harness cannot rot; its timings are not judged here
# (bench/run.sh reports, it does not fail on a goal).
stage 5 bench
scripts/install-deps.sh bench
bench/run.sh --small

# Built with cpack, lintian-clean, its installed quillex, example and
# manual page working, and the tree scripts/example.sh builds installing
# the same files (scripts/check-package.sh). The documents' examples run
# in stages 2 and 3, as the ctest docs.examples.
stage 6 package
scripts/check-package.sh

# Cross-built with mingw-w64; the platform tests and the end-to-end cases
# run under wine against the same golden files.
stage 7 windows
scripts/test-windows.sh

# The output must not depend on the host's byte order or on whether char
# is signed: s390x (big-endian, unsigned char) and aarch64 (unsigned char)
# builds under qemu-user, against the same golden files.
stage 8 hosts
scripts/test-hosts.sh

# The zip made, unpacked, and its quillex.exe under wine converting the
# example as the Linux build does.
stage 9 zip
scripts/package-windows.sh
