#!/bin/sh
# Stands in for the quillex binary in run_case.sh: runs a Linux build for
# another processor under qemu-user with the same arguments.
# scripts/test-hosts.sh sets QUILLEX_QEMU (qemu-s390x, qemu-aarch64) and
# QUILLEX_BINARY (the statically linked quillex for that processor).
# A run that hangs fails its case.
exec timeout 120 "$QUILLEX_QEMU" "$QUILLEX_BINARY" "$@"
