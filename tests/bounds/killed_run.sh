#!/bin/bash
# A run killed by a signal in the middle of its members leaves no temporary
# file behind, whatever the signal.
#   killed_run.sh QUILLEX
set -u
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/tmp"
# Many members that each need a temporary file keep the run busy long
# enough to be interrupted while one exists.
python3 -c "
import sys; sys.path.insert(0, '$here')
import adversarial
open('$work/run/many.lib', 'wb').write(adversarial.many_small_members(32))
"
failed=0
for signal in KILL TERM INT; do
    for delay in 0.05 0.2 0.4; do
        (cd "$work/run" && exec env TMPDIR="$work/tmp" "$binary" many.lib > /dev/null 2>&1) &
        pid=$!
        sleep "$delay"
        kill -s "$signal" "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
        if [ -n "$(ls -A "$work/tmp")" ]; then
            echo "SIG$signal after ${delay}s left: $(ls -A "$work/tmp" | head -3)"; failed=1
            rm -f "$work/tmp"/*
        fi
    done
done
[ "$failed" = 0 ] && echo "no temporary file left by killed runs"
exit $failed
