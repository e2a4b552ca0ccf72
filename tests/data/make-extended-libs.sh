#!/bin/bash
# Builds the libraries of the cases that -x reads (tests/e2e/cases/extended-*) with
# the toolchains that make them today. CI only reads the results; run this
# by hand to change one.
#   i686-w64-mingw32-dlltool, x86_64-w64-mingw32-dlltool: GNU long-format
#     members, the DLL name only in the head member's import descriptor;
#     x86-64 with 8-byte .idata$5 entries.
#   llvm-dlltool-19 (Debian's llvm-19; 14 knows no arm64ec): an ARM64EC
#     library and its x86-64 twin from one .def.
#   i686-w64-mingw32-as, x86_64-w64-mingw32-as: Wine-style libraries, the
#     shape of Wine's import libraries (a head member whose descriptor names
#     ___wine_import_NAME_name, a tail member defining it over the DLL name,
#     one member per import), made from the assembly below.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
defs=$here/extended-defs
cases=$here/../e2e/cases
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

into_case() {  # case library
    rm -rf "$cases/$1/in"
    mkdir -p "$cases/$1/in"
    cp "$2" "$cases/$1/in/"
    printf -- '-x\n%s\n' "$(basename "$2")" > "$cases/$1/args"
}

# The descriptor symbols are named after the library's file name, so each
# library is made in a directory of its own under the name the case uses.
gnu_lib() {  # dlltool directory
    mkdir -p "$work/$2"
    (cd "$work/$2" && "$1" -d "$defs/widgets.def" -l libwidgets.a)
}
gnu_lib i686-w64-mingw32-dlltool gnu-i686
into_case extended-gnu-i686 "$work/gnu-i686/libwidgets.a"
gnu_lib x86_64-w64-mingw32-dlltool gnu-x86-64
into_case extended-gnu-x86-64 "$work/gnu-x86-64/libwidgets.a"

# Without its head and tail members no descriptor names the DLL.
mkdir -p "$work/no-head"
(cd "$work/no-head" && ar x ../gnu-i686/libwidgets.a &&
    ar rcsD libwidgets.a $(ar t ../gnu-i686/libwidgets.a | grep -v -e _h.o -e _t.o))
into_case extended-gnu-i686-no-descriptor "$work/no-head/libwidgets.a"

llvm-dlltool-19 -m arm64ec -d "$defs/gadgets.def" -l "$work/gadgets.lib"
into_case extended-arm64ec "$work/gadgets.lib"
mkdir -p "$work/x86-64"
llvm-dlltool-19 -m i386:x86-64 -d "$defs/gadgets.def" -l "$work/x86-64/gadgets.lib"
into_case extended-arm64ec-x86-64-twin "$work/x86-64/gadgets.lib"

# Wine-style members for one machine: $u is the symbol prefix ("_" on
# i386), $entry the directive of an address-table entry, $at the stdcall
# suffix of Spin.
wine_members() {  # as prefix entry stdcall-suffix directory
    local as=$1 u=$2 entry=$3 at=$4 dir=$5
    mkdir -p "$dir"
    printf '\t.section .idata$2,"dr"\n\t.globl %s\n%s:\n\t.long 0, 0, 0\n\t.rva %s\n\t.long 0\n' \
        "${u}__wine_import_spinner_desc" "${u}__wine_import_spinner_desc" \
        "${u}__wine_import_spinner_name" | "$as" -o "$dir/spinner_head-00000001.o"
    printf '\t.section .idata$7,"dr"\n\t.globl %s\n%s:\n\t.asciz "spinner.dll"\n' \
        "${u}__wine_import_spinner_name" "${u}__wine_import_spinner_name" |
        "$as" -o "$dir/spinner_tail-00000003.o"
    wine_import "$as" "$u" "$entry" "$dir/spinner_syms-00000005.o" "${u}Spin$at" 0x80000005
    wine_import "$as" "$u" "$entry" "$dir/spinner_syms-00000006.o" "${u}Stop" 0x80000006
    wine_import "$as" "$u" "$entry" "$dir/spinner_syms-00000007.o" "${u}ByName" hint_name
}
wine_import() {  # as prefix entry object symbol value
    local as=$1 u=$2 entry=$3 object=$4 symbol=$5 value=$6
    {
        printf '\t.text\n\t.globl %s\n%s:\n' "$symbol" "$symbol"
        if [ "$entry" = .quad ]; then
            printf '\tjmp *__imp_%s(%%rip)\n' "$symbol"
        else
            printf '\tjmp *__imp_%s\n' "$symbol"
        fi
        printf '\t.section .idata$5,"dr"\n\t.globl __imp_%s\n__imp_%s:\n' "$symbol" "$symbol"
        if [ "$value" = hint_name ]; then
            # By name: the entry points at a hint and the name.
            printf '\t.rva hint_name\n'
            [ "$entry" = .quad ] && printf '\t.long 0\n'
            printf '\t.section .idata$6,"dr"\nhint_name:\n\t.short 0\n\t.asciz "ByName"\n'
        else
            [ "$entry" = .quad ] && value=0x800000000${value#0x8}
            printf '\t%s %s\n' "$entry" "$value"
        fi
        printf '\t.section .idata$7,"dr"\n\t.rva %s\n' "${u}__wine_import_spinner_desc"
    } | "$as" -o "$object"
}
wine_members i686-w64-mingw32-as _ .long @8 "$work/wine-i386"
wine_members x86_64-w64-mingw32-as "" .quad "" "$work/wine-x86-64"
# As Wine orders them on i386; the x86-64 library has them the other way
# round, descriptors last.
(cd "$work/wine-i386" && ar rcsD libspinner.a spinner_head-* spinner_tail-* spinner_syms-*)
into_case extended-wine-style-i386 "$work/wine-i386/libspinner.a"
(cd "$work/wine-x86-64" && ar rcsD libspinner.a spinner_syms-00000007.o spinner_syms-00000006.o \
    spinner_syms-00000005.o spinner_tail-* spinner_head-*)
into_case extended-wine-style-x86-64 "$work/wine-x86-64/libspinner.a"

# The option form's cases read some of these without -x, for what -v and
# the hint say of them; a library of both Wine shapes gets one hint that
# names both readings.
mkdir -p "$work/wine-both"
(cd "$work/wine-both" && ar qcD libspinner.a ../wine-i386/spinner_head-* ../wine-i386/spinner_tail-* \
    ../wine-i386/spinner_syms-* ../wine-x86-64/spinner_syms-*)
into_option_case() {  # case library name
    mkdir -p "$cases/$1/in"
    cp "$2" "$cases/$1/in/$3"
}
for option_case in cli-verbose-needs-extended cli-hint-quiet; do
    into_option_case "$option_case" "$work/gnu-i686/libwidgets.a" gnu-i686.a
    into_option_case "$option_case" "$work/gnu-x86-64/libwidgets.a" gnu-x86-64.a
    into_option_case "$option_case" "$work/gadgets.lib" arm64ec.lib
    into_option_case "$option_case" "$work/wine-both/libspinner.a" wine-both.a
done

{
    echo "# made by make-extended-libs.sh with:"
    i686-w64-mingw32-dlltool --version | head -1
    x86_64-w64-mingw32-dlltool --version | head -1
    llvm-dlltool-19 --version 2>/dev/null | grep -i version | head -1 || echo "llvm-dlltool (LLVM 19)"
    i686-w64-mingw32-as --version | head -1
    ar --version | head -1
} > "$defs/VERSIONS"
