#!/bin/bash
# A run killed by a signal while it reads a library through a temporary
# file leaves no temporary file behind, whatever the signal.
#   killed_run.sh QUILLEX
set -u
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/tmp"
# Members are read from memory; only a pipe too large to be held there goes
# into a temporary file. Many members after its padding keep the run busy
# long enough to be interrupted while that file exists.
python3 -c "
import sys; sys.path.insert(0, '$here')
import adversarial
padding = [('pad.bin', bytes(70 << 20))]
open('$work/many.lib', 'wb').write(adversarial.archive(padding) +
                                   adversarial.many_small_members(32)[8:])
"
failed=0
for signal in KILL TERM INT; do
    for delay in 0.05 0.2 0.4; do
        cat "$work/many.lib" | (cd "$work/run" && exec env TMPDIR="$work/tmp" "$binary" - > /dev/null 2>&1) &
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
