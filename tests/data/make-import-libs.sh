#!/bin/bash
# Builds the import libraries of the end-to-end cases from the .def files in
# defs/ with llvm-dlltool (short import objects), and merges some with
# llvm-lib and llvm-ar. CI only reads the results; run by hand to change one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
defs=$here/defs
cases=$here/../e2e/cases
examples=$here/../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lib() {  # machine def output
    llvm-dlltool -m "$1" -d "$defs/$2" -l "$3"
}
into_case() {  # case archive
    mkdir -p "$cases/$1/in"
    cp "$2" "$cases/$1/in/"
    basename "$2" > "$cases/$1/args"
}

lib i386 widgets.def "$work/widgets.lib"
cp "$work/widgets.lib" "$examples/widgets.lib"
cp "$defs/widgets.def" "$examples/widgets.def"
into_case dlltool-i386 "$work/widgets.lib"

lib i386:x86-64 mixed64.def "$work/mixed64.lib"
into_case dlltool-x86-64 "$work/mixed64.lib"

lib arm64 arm64.def "$work/gadget.lib"
into_case dlltool-arm64 "$work/gadget.lib"

lib i386:x86-64 alpha.def "$work/alpha.lib"
lib i386:x86-64 beta.def "$work/beta.lib"
(cd "$work" && llvm-lib /out:two-dlls.lib alpha.lib beta.lib)
into_case two-dlls-llvm-lib "$work/two-dlls.lib"

lib i386:x86-64 case-upper.def "$work/upper.lib"
lib i386:x86-64 case-mixed.def "$work/mixed.lib"
lib i386:x86-64 case-lower.def "$work/lower.lib"
# An MRI script keeps every member; extracting them would not, since all
# members of one import library share the DLL's name.
printf 'CREATE %s\nADDLIB %s\nADDLIB %s\nADDLIB %s\nSAVE\nEND\n' "$work/letter-case.lib" \
    "$work/upper.lib" "$work/mixed.lib" "$work/lower.lib" | llvm-ar -M
into_case letter-case-dlls "$work/letter-case.lib"

lib i386:x86-64 named.def "$work/names.lib"
into_case only-named-exports "$work/names.lib"

{
    echo "# made by make-import-libs.sh with:"
    llvm-dlltool --version 2>/dev/null | grep -i version | head -1 || echo "llvm-dlltool (LLVM 14)"
    llvm-lib --version 2>/dev/null | grep -i version | head -1 || true
    llvm-ar --version | grep -i version | head -1
} > "$here/defs/VERSIONS"
