#!/bin/bash
# Cross-builds quillex.exe for Windows x86-64 with mingw-w64, checks that
# it needs no DLL beyond the system's, and runs under wine: the platform
# layer's own tests, every end-to-end case against the same golden files as
# the Linux build (exit status, standard output and every byte of every
# file), libraries through a pipe, and a look at where the temporary file
# of a large pipe was made.
#   scripts/test-windows.sh [build-dir=build-windows]
# The wine prefix is made once, in the build directory's wine/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh windows
build=$(realpath -m "${1:-build-windows}")

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=ON --no-warn-unused-cli > /dev/null
cmake --build "$build" -j"$(nproc)"
exe=$build/quillex.exe

# One file to ship: nothing but the system's own DLLs may be imported.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
for dll in $dlls; do
    case "${dll,,}" in
    kernel32.dll | msvcrt.dll | advapi32.dll | shell32.dll | api-ms-win-*) ;;
    *) echo "quillex.exe needs $dll, which Windows does not ship"; exit 1 ;;
    esac
done
echo "quillex.exe imports only:" $dlls

. scripts/wine-session.sh
trap stop_wine EXIT
start_wine

passed=0
failed=0
# The platform layer's own tests.
if timeout 300 "$wine" "$build/quillex_platform_tests.exe" --gtest_brief=1 > "$build/platform_tests.log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^\[  PASSED  \]' "$build/platform_tests.log" | sed 's/^/platform tests (wine): /'
else
    failed=$((failed + 1))
    echo "FAIL platform tests (wine)"
    sed 's/^/    /' "$build/platform_tests.log"
fi

. tests/e2e/run_cases.sh
# The few cases whose output differs on Windows by design have their own
# stdout.windows.
export QUILLEX_E2E_HOST=windows
run_e2e_cases tests/e2e/wine-quillex.sh wine
unset QUILLEX_E2E_HOST

# A Windows path given to -o, drive and all, is joined to the file name
# with '\', as Windows writes paths.
work=$(mktemp -d)
mkdir "$work/out"
cp examples/widgets.lib "$work/"
windows_dir="Z:$(printf '%s' "$work/out" | tr / '\\')"
verbose=$(cd "$work" && "$root/tests/e2e/wine-quillex.sh" -v -o "$windows_dir" widgets.lib 2>&1) || true
if [ "$verbose" = "wrote $windows_dir\\widgets.idt (widgets.dll, 4 ordinals)" ] && [ -f "$work/out/widgets.idt" ]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAIL -v -o $windows_dir (wine): $verbose"
fi
rm -rf "$work"

# Standard input as "-" is binary: a library through a pipe converts as
# from a file. Windows has no /dev/stdin.
if tests/e2e/pipe.sh tests/e2e/wine-quillex.sh --no-dev-stdin > "$build/pipe.log" 2>&1; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAIL e2e.pipe (wine)"
    sed 's/^/    /' "$build/pipe.log"
fi

# The one temporary file left, that of a pipe too large to be held in
# memory, is gone at the end: the system calls show that it was created
# exclusively in the TMPDIR the run was given. wine's server makes the
# files, so this run starts a server of its own, under strace.
"$wineserver" -k 2> /dev/null || true
"$wineserver" -w 2> /dev/null || true
work=$(mktemp -d)
mkdir "$work/run" "$work/tmp"
library=tests/e2e/cases/elf-import-stubs/in/stubs.a
padding=70000000
{
    cat "$library"
    [ $(($(stat -c %s "$library") % 2)) -eq 0 ] || printf '\n'
    printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' pad.bin/ 0 0 0 644 "$padding"
    head -c "$padding" /dev/zero
} | (cd "$work/run" && TMPDIR="$work/tmp" strace -f -qq --seccomp-bpf -e trace=openat -o "$work/trace" \
    "$root/tests/e2e/wine-quillex.sh" - > /dev/null 2>&1) || true
created=$(grep -c -E "z:$work/tmp/zud[0-9]{5}\.tmp\", O_RDWR\|O_CREAT\|O_EXCL" "$work/trace" || true)
if [ "$created" -gt 0 ] && [ -z "$(ls -A "$work/tmp")" ]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAIL temporary files (wine): $created created exclusively in TMPDIR, left: $(ls -A "$work/tmp")"
fi
rm -rf "$work"

echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
