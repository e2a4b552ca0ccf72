#!/bin/bash
# Builds the small PE images under pe/, checked in beside this script; CI
# only reads them. Run it by hand when a fixture has to change.
#   mingw-w64's gcc for i686 and x86-64 (GNU ld), with a .def that has an
#   export by ordinal only (NONAME), a forwarder, DATA, a hole in the
#   ordinals and a stdcall name;
#   clang and lld-link (LLVM 14) for x86-64, i386 and ARM64, with the same
#   exports.
# Neither linker makes two names at one ordinal from a .def (GNU ld:
# "ordinal used twice", lld-link: "duplicate export ordinal"), so that case
# is left to the hand-built images of tests/pe/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/pe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"

cat > fixture.c <<'SOURCE'
int plain(void) { return 1; }
int hidden(void) { return 2; }
int shared_value = 3;
int __stdcall Stdcall(int a, int b) { return a + b; }
int twin(void) { return 5; }
SOURCE

# Ordinal 6 is left out: a hole in the address table.
cat > gnu.def <<'DEF'
LIBRARY fixture.dll
EXPORTS
  plain @1
  hidden @2 NONAME
  forwarded = kernel32.GetTickCount @3
  shared_value @4 DATA
  twin @5
  Stdcall@8 @7
DEF
sed 's/^  Stdcall@8 @7$/  Stdcall @7/' gnu.def > msvc.def

# No C runtime and no entry point: the images hold little but the exports.
i686-w64-mingw32-gcc -shared -nostdlib -s -O1 -Wl,--entry=0 -o "$out/mingw-i686.dll" fixture.c gnu.def
x86_64-w64-mingw32-gcc -shared -nostdlib -s -O1 -Wl,--entry=0 -o "$out/mingw-x86_64.dll" fixture.c gnu.def
for pair in x86_64:x64 i686:x86 aarch64:arm64; do
    target=${pair%%:*} machine=${pair##*:}
    clang --target="$target-pc-windows-msvc" -O1 -c -o "fixture-$machine.obj" fixture.c
    lld-link /dll /noentry /nodefaultlib /machine:"$machine" /def:msvc.def \
        /out:"$out/lld-$machine.dll" /implib:"fixture-$machine.lib" "fixture-$machine.obj"
done

{
    echo "# made by make-pe-fixtures.sh with:"
    i686-w64-mingw32-gcc --version | head -1
    x86_64-w64-mingw32-gcc --version | head -1
    i686-w64-mingw32-ld --version | head -1
    clang --version | head -1
    lld-link --version | head -1
} > "$out/VERSIONS"
