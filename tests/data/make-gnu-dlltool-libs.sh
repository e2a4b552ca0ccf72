#!/bin/bash
# Builds the GNU dlltool import libraries of the end-to-end cases from the
# .def files in gnu-defs/. GNU dlltool writes long-format import members
# (ordinary COFF objects), not short import objects. CI only reads the
# results; run this by hand to change one.
#   i686-w64-mingw32-dlltool: 4-byte .idata$5 entries, which are read.
#   x86_64-w64-mingw32-dlltool: 8-byte entries, which are not.
# The descriptor symbol is named after the library's file name
# (libwidget.a gives __head_libwidget_a), so the libraries are made in the
# work directory under the names the cases use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
defs=$here/gnu-defs
cases=$here/../e2e/cases
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

lib() {  # dlltool def library
    "$1" -d "$defs/$2" -l "$3"
}
into_case() {  # case library
    rm -rf "$cases/$1/in"
    mkdir -p "$cases/$1/in"
    cp "$2" "$cases/$1/in/"
    basename "$2" > "$cases/$1/args"
}

mkdir i686 x86-64
(cd i686 && lib i686-w64-mingw32-dlltool widget.def libwidget.a)
into_case dlltool-gnu-i686 i686/libwidget.a
(cd i686 && lib i686-w64-mingw32-dlltool named.def libnames.a)
into_case dlltool-gnu-i686-named i686/libnames.a
(cd x86-64 && lib x86_64-w64-mingw32-dlltool widget.def libwidget.a)
into_case dlltool-gnu-x86-64 x86-64/libwidget.a

{
    echo "# made by make-gnu-dlltool-libs.sh with:"
    i686-w64-mingw32-dlltool --version | head -1
    x86_64-w64-mingw32-dlltool --version | head -1
} > "$defs/VERSIONS"
