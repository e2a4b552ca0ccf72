#!/bin/bash
# Makes the Windows download, quillex-X.Y.Z-win64.zip: the Release
# quillex.exe cross-built with mingw-w64, a README for Windows users
# (packaging/windows/README.txt), the usage as quillex.exe --help prints
# it, the manual page as HTML and as plain text, and the example's
# widgets.def and widgets.lib; every text file with CR LF line ends. Then
# checks what a user gets: the zip unpacked into a scratch folder holds
# those files, its text files end their lines in CR LF, its usage.txt is
# what its quillex.exe --help prints under wine, and that quillex.exe must
# convert the zip's widgets.lib exactly as the Linux build converts
# examples/widgets.lib (exit status, standard output and standard error,
# every .idt byte).
# Everything is made in build-package-windows/; the zip is left there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh windows
scripts/install-deps.sh package-windows
build=$root/build-package-windows
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
fail() { echo "package-windows: $*" >&2; exit 1; }

# The exe, and a native quillex to hold it to. The whole Windows build is
# made, as the README tells a user to: with QUILLEX_TESTS=OFF it must make
# no test program, and so need no GoogleTest.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=OFF --no-warn-unused-cli > /dev/null
rm -f "$build"/*_tests.exe
cmake --build "$build" -j"$jobs" > "$build/build.log" 2>&1 \
    || { cat "$build/build.log"; fail "the Windows build failed"; }
tests_built=$(cd "$build" && ls ./*_tests.exe 2> /dev/null || true)
[ -z "$tests_built" ] || fail "QUILLEX_TESTS=OFF still built $tests_built"
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=OFF > /dev/null
cmake --build "$build/linux" -j"$jobs" --target quillex > "$build/linux/build.log" 2>&1 \
    || { cat "$build/linux/build.log"; fail "the Linux build failed"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
name=quillex-$version-win64
zip=$build/$name.zip

# The files sit in one folder named after the zip, so unpacking it puts
# nothing loose beside the user's own files. The exe is stripped, as the
# Debian package's binary is: symbols are of no use to its users.
stage=$build/stage
rm -rf "$stage" "$build"/quillex-*-win64.zip
mkdir -p "$stage/$name"
x86_64-w64-mingw32-strip -o "$stage/$name/quillex.exe" "$build/quillex.exe"
cp examples/widgets.lib "$stage/$name/"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exe=$stage/$name/quillex.exe
. scripts/wine-session.sh
trap 'stop_wine; rm -rf "$work"' EXIT
start_wine || fail "wine cannot start"

# Windows editors, Notepad among them, want CR LF; every text file of the
# zip gets it, from files kept in LF here.
crlf() { sed 's/$/\r/' "$@"; }
crlf packaging/windows/README.txt > "$stage/$name/README.txt"
crlf examples/widgets.def > "$stage/$name/widgets.def"
# The usage is the exe's own --help, whose last line names quillex.txt:
# Windows has no man.
"$wine" "$exe" --help > "$work/help" || fail "quillex.exe --help fails under wine"
crlf "$work/help" > "$stage/$name/usage.txt"
mandoc -T html man/quillex.1 | crlf > "$stage/$name/quillex.html"
# The terminal rendering marks bold and underline with backspaces, which a
# Windows editor shows as junk; col would also put tabs for runs of spaces,
# and editors differ in their tab width.
mandoc -T ascii man/quillex.1 | col -bx | crlf > "$stage/$name/quillex.txt"
# -X: no Unix owners or extra time stamps, which Windows does not use.
(cd "$stage" && zip -q -X -r "$zip" "$name")

unzip -q "$zip" -d "$work/unpacked"
listing=$(cd "$work/unpacked" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./$name/README.txt ./$name/quillex.exe ./$name/quillex.html ./$name/quillex.txt ./$name/usage.txt \
./$name/widgets.def ./$name/widgets.lib "
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"
unpacked=$work/unpacked/$name
exe=$unpacked/quillex.exe
export QUILLEX_EXE=$exe
cmp -s examples/widgets.lib "$unpacked/widgets.lib" || fail "the zip's widgets.lib is not the example's"
# Every line of every text file ends in CR LF: no LF without its CR, no CR
# without its LF, and a line end at the end.
for file in README.txt usage.txt quillex.txt quillex.html widgets.def; do
    [ -s "$unpacked/$file" ] || fail "$file is empty"
    [ "$(tail -c 2 "$unpacked/$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$file does not end in CR LF"
    ! grep -q -P '(?<!\r)\n|\r(?!\n)' -z "$unpacked/$file" || fail "$file has a line end that is not CR LF"
done
# usage.txt is the unpacked exe's --help, line for line: only the line
# ends differ, CR LF in the file, LF on standard output.
"$wine" "$exe" --help > "$work/unpacked-help" || fail "the zip's quillex.exe --help fails under wine"
sed 's/\r$//' "$unpacked/usage.txt" | cmp -s - "$work/unpacked-help" \
    || fail "usage.txt is not what the zip's quillex.exe --help prints"
grep -q '^usage: quillex' "$work/unpacked-help" || fail "quillex.exe --help prints no usage"
grep -q 'quillex\.txt' "$work/unpacked-help" || fail "quillex.exe --help does not point to quillex.txt"
! grep -q 'man quillex' "$work/unpacked-help" || fail "quillex.exe --help points to man"
# The README is a Windows user's: it runs the example as the zip holds it
# and sends nobody to Debian's tools or the source tree's scripts.
grep -q 'quillex\.exe widgets\.lib' "$unpacked/README.txt" || fail "README.txt does not run the example"
! grep -q -E 'apt-get|apt install|scripts/|sudo' "$unpacked/README.txt" || fail "README.txt is the developers' README"

# Each converts a copy of the example library as the README tells a user
# to, in a fresh folder with a fresh TMPDIR that must be empty afterwards.
run_example() {
    mkdir -p "$work/$1/run" "$work/$1/tmp"
    cp "$3" "$work/$1/run/widgets.lib"
    local status=0
    (cd "$work/$1/run" && TZ=UTC TMPDIR="$work/$1/tmp" "$2" widgets.lib \
        > "$work/$1/stdout" 2> "$work/$1/stderr") || status=$?
    echo "$status" > "$work/$1/status"
    [ -z "$(ls -A "$work/$1/tmp")" ] || fail "$1 left temporary files: $(ls -A "$work/$1/tmp")"
}
run_example linux "$build/linux/quillex" examples/widgets.lib
run_example windows "$root/tests/e2e/wine-quillex.sh" "$work/unpacked/$name/widgets.lib"
[ "$(cat "$work/linux/status")" = 0 ] || fail "the Linux quillex exits $(cat "$work/linux/status") on the example"
[ -f "$work/linux/run/widgets.idt" ] || fail "the Linux quillex wrote no widgets.idt"
diff -r "$work/linux" "$work/windows" || fail "the zip's quillex.exe converts the example differently"

echo "package-windows: $zip ($(stat -c %s "$zip") bytes): its quillex.exe converts the example as the Linux build does"
