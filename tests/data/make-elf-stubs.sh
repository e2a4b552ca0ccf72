#!/bin/bash
# Builds the ELF import stub fixtures from the sources in elf-stubs/: the
# objects beside their sources, and the archives of the elf-* end-to-end
# cases. CI only reads the results; run this by hand when one has to change,
# then regenerate those cases' goldens and read the diff.
#   arm-none-eabi-as (binutils-arm-none-eabi) for 32-bit ARM, little-endian
#   and, with -EB, big-endian; the host as for x86-64; gcc -shared for an
#   unstripped shared object; GNU ar in deterministic mode.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$here/elf-stubs
cases=$here/../e2e/cases

arm_le=(widgets-open widgets-close widgets-draw helpers split-head broken-dll-name)
arm_be=(gadgets-init gadgets-run split-tail)
x86_64=(tools-start tools-stop split-marker split-name)

for n in "${arm_le[@]}"; do arm-none-eabi-as -o "$src/$n.o" "$src/$n.s"; done
for n in "${arm_be[@]}"; do arm-none-eabi-as -EB -o "$src/$n.o" "$src/$n.s"; done
for n in "${x86_64[@]}"; do as --64 -o "$src/$n.o" "$src/$n.s"; done
gcc -shared -fPIC -O1 -o "$src/libthing.so" "$src/thing.c"

# A copy of widgets-open.o whose symbol WidgetOpen says SHN_XINDEX while
# the object has no SHT_SYMTAB_SHNDX section.
python3 - "$src/widgets-open.o" "$src/widgets-open-xindex.o" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
shoff, = struct.unpack_from("<I", data, 32)
shentsize, shnum = struct.unpack_from("<HH", data, 46)
sections = [struct.unpack_from("<10I", data, shoff + i * shentsize) for i in range(shnum)]
symtab = next(s for s in sections if s[1] == 2)
strtab = sections[symtab[6]]
for at in range(symtab[4], symtab[4] + symtab[5], 16):
    name_at = strtab[4] + struct.unpack_from("<I", data, at)[0]
    if data[name_at:data.index(b"\0", name_at)] == b"WidgetOpen":
        struct.pack_into("<H", data, at + 14, 0xFFFF)
open(sys.argv[2], "wb").write(data)
PY

archive() {  # case ar-flags archive members...
    local dir=$cases/$1/in
    mkdir -p "$dir"
    rm -f "$dir/$3"
    (cd "$src" && ar "$2" "$dir/$3" "${@:4}")
    echo "$3" > "$cases/$1/args"
}
archive elf-import-stubs rcsD stubs.a widgets-open.o gadgets-init.o tools-start.o helpers.o \
    split-marker.o split-name.o split-head.o split-tail.o widgets-close.o gadgets-run.o \
    tools-stop.o widgets-draw.o
archive elf-stub-unsupported-name rcsD broken.a broken-dll-name.o gadgets-init.o
archive elf-gcc-shared-unstripped rcsD thing.a libthing.so tools-start.o tools-stop.o
# ar cannot index symbols of the altered object, so this archive has no
# symbol table member.
archive elf-stub-xindex rcSD xindex.a widgets-open-xindex.o widgets-close.o

{
    echo "# made by make-elf-stubs.sh with:"
    arm-none-eabi-as --version | head -1
    as --version | head -1
    gcc --version | head -1
    ld --version | head -1
    ar --version | head -1
} > "$src/VERSIONS"
