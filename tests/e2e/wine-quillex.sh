#!/bin/sh
# Stands in for the quillex binary in run_case.sh: runs the Windows build
# under wine with the same arguments. scripts/test-windows.sh sets
# QUILLEX_WINE (the wine loader) and QUILLEX_EXE (quillex.exe) and the wine
# environment.
#
# run_case.sh gives the program its TMPDIR. wine keeps its own server's
# socket under TMPDIR, so wine must go on seeing the suite's, not the
# case's; the program gets the case's directory as Windows names it (the
# Unix root is drive Z:) under the name tmpdir, which Windows, whose
# environment names ignore case, finds as TMPDIR.
if [ -n "${TMPDIR+set}" ]; then
    case "$TMPDIR" in
    /*) tmpdir="Z:$(printf '%s' "$TMPDIR" | tr / '\\')" ;;
    *) tmpdir=$TMPDIR ;;
    esac
    export tmpdir
    unset TMPDIR
fi
# A run that hangs (a device opened by mistake, say) fails its case.
exec timeout 120 "$QUILLEX_WINE" "$QUILLEX_EXE" "$@"
