#!/bin/bash
# Runs quillex once for an end-to-end case and compares exit status, standard
# output, standard error and every file it wrote with the case's golden
# files, byte for byte.
#
# A case folder holds:
#   in/       files copied into the fresh working directory before the run
#   args      the command-line arguments, one per line (absent: none)
#   stdout    the expected standard output
#   stdout.HOST  the expected standard output where QUILLEX_E2E_HOST=HOST
#             (absent: stdout), for output that differs there by design:
#             Windows joins paths with '\' and its --help names quillex.txt
#   stderr.HOST  the same for standard error (absent: stderr)
#   stderr    the expected standard error (absent: it must be empty)
#   status    the expected exit status
#   out/      the files the run must leave in the working directory, beside
#             the inputs and in their folders (absent: none)
#
# QUILLEX_UPDATE_GOLDEN=1 rewrites stdout, stderr, status and out/ from the
# run; read the diff by hand before committing it.
set -u
binary=$(realpath "$1")
case_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/tmp"
if [ -d "$case_dir/in" ]; then cp -R "$case_dir/in/." "$work/run/"; fi
args=()
if [ -f "$case_dir/args" ]; then mapfile -t args < "$case_dir/args"; fi

# A hang must fail the case, not fill TMPDIR until ctest kills it and the
# cleanup above never runs.
(cd "$work/run" && TZ=UTC TMPDIR="$work/tmp" timeout 60 "$binary" "${args[@]}" > "$work/stdout" 2> "$work/stderr")
status=$?

# The working directory minus the inputs is what the run wrote: whole
# entries beside the inputs, and files inside an input folder (a folder
# given to -o).
mkdir "$work/out"
(cd "$work/run" && for f in * .[!.]*; do
    [ -e "$f" ] || continue
    if [ ! -e "$case_dir/in/$f" ]; then
        cp -R "$f" "$work/out/"
    elif [ -d "$f" ] && [ ! -L "$f" ]; then
        find "$f" -type f | while read -r file; do
            [ -e "$case_dir/in/$file" ] && continue
            mkdir -p "$work/out/$(dirname "$file")"
            cp "$file" "$work/out/$file"
        done
    fi
done)

if [ "${QUILLEX_UPDATE_GOLDEN:-}" = 1 ]; then
    cp "$work/stdout" "$case_dir/stdout"
    rm -f "$case_dir/stderr"
    if [ -s "$work/stderr" ]; then cp "$work/stderr" "$case_dir/stderr"; fi
    echo "$status" > "$case_dir/status"
    rm -rf "$case_dir/out"
    if [ -n "$(ls -A "$work/out")" ]; then cp -R "$work/out" "$case_dir/out"; fi
    echo "updated $case_dir"
    exit 0
fi

failed=0
expected_status=$(cat "$case_dir/status")
if [ "$status" != "$expected_status" ]; then
    echo "exit status $status, expected $expected_status"; failed=1
fi
expected_stdout=$case_dir/stdout
if [ -n "${QUILLEX_E2E_HOST:-}" ] && [ -f "$case_dir/stdout.$QUILLEX_E2E_HOST" ]; then
    expected_stdout=$case_dir/stdout.$QUILLEX_E2E_HOST
fi
if ! cmp -s "$work/stdout" "$expected_stdout"; then
    echo "standard output differs:"; diff -u "$expected_stdout" "$work/stdout" | head -40; failed=1
fi
expected_stderr=$case_dir/stderr
if [ -n "${QUILLEX_E2E_HOST:-}" ] && [ -f "$case_dir/stderr.$QUILLEX_E2E_HOST" ]; then
    expected_stderr=$case_dir/stderr.$QUILLEX_E2E_HOST
fi
if [ -f "$expected_stderr" ]; then
    if ! cmp -s "$work/stderr" "$expected_stderr"; then
        echo "standard error differs:"; diff -u "$expected_stderr" "$work/stderr" | head -40; failed=1
    fi
elif [ -s "$work/stderr" ]; then
    echo "unexpected standard error:"; head -20 "$work/stderr"; failed=1
fi
expected_out="$case_dir/out"
[ -d "$expected_out" ] || expected_out=$(mktemp -d -p "$work")
if ! diff -r "$expected_out" "$work/out" > "$work/diff"; then
    echo "written files differ:"; head -40 "$work/diff"; failed=1
fi
if [ -n "$(ls -A "$work/tmp")" ]; then
    echo "temporary files left behind:"; ls -A "$work/tmp"; failed=1
fi
exit $failed
