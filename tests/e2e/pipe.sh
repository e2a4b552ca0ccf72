#!/bin/bash
# A library from a pipe converts as the same library from a file: for a few
# end-to-end cases, `cat LIB | quillex -` and `cat LIB | quillex /dev/stdin`
# give the exit status, standard output and files of `quillex LIB`, with
# the name as typed wherever the output names the library.
#   tests/e2e/pipe.sh QUILLEX [--no-dev-stdin]
# QUILLEX may be a stand-in such as tests/e2e/wine-quillex.sh; a platform
# without /dev/stdin is run with --no-dev-stdin.
set -u
binary=$(realpath "$1")
forms=(- /dev/stdin)
if [ "${2:-}" = --no-dev-stdin ]; then forms=(-); fi
cases=$(cd "$(dirname "$0")/cases" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME LIBRARY-PATH ARGUMENT [pipe]: one run in $work/NAME, its status,
# output and files kept there.
run() {
    local dir=$work/$1 library=$2 argument=$3 status
    mkdir -p "$dir/run" "$dir/tmp"
    if [ "${4:-}" = pipe ]; then
        (cd "$dir/run" && cat "$library" | TZ=UTC TMPDIR="$dir/tmp" "$binary" "$argument" > ../stdout 2> ../stderr)
        status=$?
    else
        cp "$library" "$dir/run/"
        (cd "$dir/run" && TZ=UTC TMPDIR="$dir/tmp" "$binary" "$argument" > ../stdout 2> ../stderr)
        status=$?
        rm "$dir/run/$(basename "$library")"
    fi
    echo "$status" > "$dir/status"
}

# padded LIBRARY OUT: LIBRARY with a member of zeros appended, large
# enough that a pipe's bytes go on into a temporary file.
padded() {
    local size=70000000
    {
        cat "$1"
        [ $(($(stat -c %s "$1") % 2)) -eq 0 ] || printf '\n'
        printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' pad.bin/ 0 0 0 644 "$size"
        head -c "$size" /dev/zero
    } > "$2"
}

# Short imports, ELF members (read from memory, with seeks),
# a listing, an error that names the library, and a library too large to
# be held in memory.
libraries=()
for name in two-dlls-llvm-lib elf-import-stubs aix-small truncated-member; do
    libraries+=("$cases/$name/in/$(head -n 1 "$cases/$name/args")")
done
padded "$cases/two-dlls-llvm-lib/in/two-dlls.lib" "$work/padded.lib"
libraries+=("$work/padded.lib")

failed=0
for library in "${libraries[@]}"; do
    file=$(basename "$library")
    name=${file%.*}
    run "$name.file" "$library" "$file"
    for form in "${forms[@]}"; do
        run "$name.$form" "$library" "$form" pipe
        got=$work/$name.$form
        # The output names the library as typed.
        sed "s|$file|$form|g" "$work/$name.file/stdout" > "$got/expected"
        problems=""
        cmp -s "$work/$name.file/status" "$got/status" || problems+=" status"
        cmp -s "$got/expected" "$got/stdout" || problems+=" stdout"
        [ -s "$got/stderr" ] && problems+=" stderr"
        diff -r "$work/$name.file/run" "$got/run" > /dev/null || problems+=" files"
        [ -z "$(ls -A "$got/tmp")" ] || problems+=" temporary-files-left"
        if [ -n "$problems" ]; then
            echo "FAIL $file through $form:$problems"
            diff -u "$got/expected" "$got/stdout" | head -20
            failed=1
        fi
    done
done
exit $failed
