#!/bin/bash
# Builds the small archive fixtures checked in beside this script. CI only
# reads the results; run this by hand when a fixture has to change.
#   GNU ar (binutils), llvm-ar (LLVM 14) and llvm-ar-16 (LLVM 16, for the AIX
#   big format), gcc for one object file so that the archives carry a
#   symbol table member.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/archives
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

export TZ=UTC
printf 'alpha' > alpha.txt                                  # odd size: padding
printf 'beta contents\n' > beta_with_a_rather_long_name.txt # needs a long name
printf 'sixteen-chars-ok' > sixteen_chars_ok             # exactly 16 characters
printf 'int answer = 42;\n' > answer.c
gcc -c -o answer.o answer.c
touch -d '2024-03-05 06:07:08' alpha.txt beta_with_a_rather_long_name.txt sixteen_chars_ok answer.o
members=(alpha.txt beta_with_a_rather_long_name.txt sixteen_chars_ok answer.o)

rm -f "$out"/*.a
cp answer.o "$out/answer.o"
ar rcs "$out/gnu-ar.a" "${members[@]}"
llvm-ar --format=gnu rcs "$out/llvm-ar-gnu.a" "${members[@]}"
llvm-ar --format=bsd rcs "$out/llvm-ar-bsd.a" "${members[@]}"
aix_case=$here/../e2e/cases/aix-big/in
mkdir -p "$aix_case"
llvm-ar-16 --format=bigarchive rcU "$aix_case/aix-big.a" alpha.txt beta_with_a_rather_long_name.txt sixteen_chars_ok

{
    echo "# made by make-fixtures.sh with:"
    ar --version | head -1
    llvm-ar --version | grep -i version | head -1
    llvm-ar-16 --version | grep -i version | head -1
    gcc --version | head -1
    echo "# llvm-ar-16 tv ../e2e/cases/aix-big/in/aix-big.a (TZ=UTC):"
    llvm-ar-16 tv "$aix_case/aix-big.a"
} > "$out/VERSIONS"
