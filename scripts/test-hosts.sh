#!/bin/bash
# Cross-builds quillex for s390x Linux (big-endian, unsigned char) and
# aarch64 Linux (little-endian, unsigned char) and runs every end-to-end
# case under qemu-user against the same golden files as the native build:
# the readers must give the same bytes whatever the host's byte order and
# the signedness of its char. Prints a summary per host; fails on any
# difference.
#   scripts/test-hosts.sh [host...]   (default: s390x aarch64)
# Each host is built in build-HOST/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh hosts
hosts=("$@")
[ ${#hosts[@]} -gt 0 ] || hosts=(s390x aarch64)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

. tests/e2e/run_cases.sh
status=0
for host in "${hosts[@]}"; do
    build=$PWD/build-$host
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$host-linux-gnu.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=OFF --no-warn-unused-cli > /dev/null
    # The compiler's output is shown only when the build fails, so that the
    # per-host summaries stand out.
    cmake --build "$build" -j"$jobs" --target quillex > "$build/build.log" 2>&1 \
        || { cat "$build/build.log"; exit 1; }
    export QUILLEX_QEMU=qemu-$host QUILLEX_BINARY=$build/quillex

    # A binary that is not the target's (a host compiler picked by mistake)
    # would pass every case and prove nothing.
    machine=$(readelf -h "$QUILLEX_BINARY" | sed -n 's/^ *Machine: *//p')
    data=$(readelf -h "$QUILLEX_BINARY" | sed -n 's/^ *Data: *//p')
    case "$host:$machine" in
    s390x:*S/390* | aarch64:*AArch64*) ;;
    *) echo "$QUILLEX_BINARY is built for $machine, not $host"; exit 1 ;;
    esac
    echo "$host runs as $machine, ${data#2\'s complement, }, under $QUILLEX_QEMU"

    passed=0
    failed=0
    run_e2e_cases tests/e2e/qemu-quillex.sh "$host"
    echo "$host: $passed passed, $failed failed"
    [ "$failed" -eq 0 ] || status=1
done
exit $status
