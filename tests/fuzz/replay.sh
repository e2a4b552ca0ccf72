#!/bin/bash
# Replays every input of the regression corpus through the binary (in the
# sanitizer build this is the ASan/UBSan one): each run must end with status
# 0 or 1, print nothing on standard error and leave TMPDIR empty.
#   replay.sh BINARY CORPUS_DIR
set -u
binary=$(realpath "$1")
corpus=$(realpath "$2")
failed=0
count=0
for input in "$corpus"/*; do
    [ -f "$input" ] || continue
    case $(basename "$input") in README*) continue ;; esac
    count=$((count + 1))
    work=$(mktemp -d)
    mkdir "$work/run" "$work/tmp"
    cp "$input" "$work/run/input.lib"
    (cd "$work/run" && TMPDIR="$work/tmp" timeout 60 "$binary" input.lib > /dev/null 2> "$work/stderr")
    status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
        echo "$(basename "$input"): exit status $status"; failed=1
    fi
    if [ -s "$work/stderr" ]; then
        echo "$(basename "$input"): standard error:"; head -20 "$work/stderr"; failed=1
    fi
    if [ -n "$(ls -A "$work/tmp")" ]; then
        echo "$(basename "$input"): temporary files left behind"; failed=1
    fi
    rm -rf "$work"
done
echo "replayed $count inputs"
exit $failed
