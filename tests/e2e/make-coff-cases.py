#!/usr/bin/env python3
"""Writes the end-to-end cases whose archives hold hand-made COFF objects
(long-format import members as EPOC toolchains and older librarians write
them, big-endian objects, malformed objects) together with their expected
output, written out here by hand. Run by hand when a case changes; CI only
reads the results."""
import struct

from case_writer import archive, idt, write_case


EXTERNAL, STATIC, FILE = 2, 3, 103


class Sym:
    def __init__(self, name, section, storage=EXTERNAL, aux=(), naux=None):
        self.name = name
        self.section = section      # 0: undefined
        self.storage = storage
        self.aux = list(aux)        # 18-byte auxiliary entries that follow
        self.naux = len(self.aux) if naux is None else naux  # NumberOfAuxSymbols as stored


def coff_object(machine, sections, symbols, big=False, string_length=None, strings_cut=None):
    """A COFF object: file header, section headers, raw data, symbols, string
    table. big writes every multi-byte field big-endian; an .idata$5 entry is
    given as bytes by the caller. string_length overrides the string table's
    length field; strings_cut drops that many bytes from the object's end."""
    e = ">" if big else "<"
    raw_at = 20 + 40 * len(sections)
    headers, raw = b"", b""
    for name, data in sections:
        pointer = raw_at + len(raw) if data else 0
        headers += name.encode().ljust(8, b"\0")
        headers += struct.pack(e + "IIIIIIHHI", 0, 0, len(data), pointer, 0, 0, 0, 0, 0xC0300040)
        raw += data
    entries, strings, count = b"", b"", 0
    for s in symbols:
        n = s.name.encode()
        if len(n) <= 8:
            entries += n.ljust(8, b"\0")
        else:
            entries += b"\0\0\0\0" + struct.pack(e + "I", 4 + len(strings))
            strings += n + b"\0"
        entries += struct.pack(e + "IHHBB", 0, s.section & 0xFFFF, 0, s.storage, s.naux)
        entries += b"".join(s.aux)
        count += 1 + len(s.aux)
    table = raw_at + len(raw)
    header = struct.pack(e + "HHIIIHH", machine, len(sections), 0x5F5E0FF0, table, count, 0, 0)
    length = 4 + len(strings) if string_length is None else string_length
    obj = header + headers + raw + entries + struct.pack(e + "I", length) + strings
    return obj[:len(obj) - strings_cut] if strings_cut else obj


def entry(value):
    """An .idata$5 entry; little-endian in every object."""
    return struct.pack("<I", value)


def import_member(machine, symbol, dll_symbol, value, big=False, stub=True, idata5=None):
    """One import the way long-format import libraries lay it out: a jump stub
    in .text that defines the symbol, the address-table slot in .idata$5
    with its __imp_ symbol, and the undefined descriptor symbol that names
    the DLL. Without stub, only the __imp_ symbol is defined (data)."""
    sections = [(".text", b"\xff\x25\0\0\0\0\x90\x90" if stub else b""), (".idata$7", entry(0)),
                (".idata$5", entry(value) if idata5 is None else idata5),
                (".idata$4", entry(value) if idata5 is None else idata5), (".idata$6", b"")]
    symbols = [Sym(".text", 1, STATIC), Sym(".idata$5", 3, STATIC)]
    if stub:
        symbols.append(Sym(symbol, 1))
    symbols += [Sym("__imp_" + symbol, 3), Sym(dll_symbol, 0)]
    return coff_object(machine, sections, symbols, big)


I386, ARM, EPOC_ARM, SH_BIG, H8_300 = 0x014C, 0x01C0, 0x0A00, 0x0500, 0x8300


def epoc_head():
    # The path words come off in table order (ARMI before ARM), in any letter
    # case, and so does a final "_lib".
    members = [
        ("exit.o/", import_member(EPOC_ARM, "_Exit", "_head_EPOC32_RELEASE_ARMI_UREL_EUSER_lib",
                                  0x8000000C)),
        ("panic.o/", import_member(EPOC_ARM, "_Panic@8", "_head_EPOC32_RELEASE_ARMI_UREL_EUSER_lib",
                                   0x80000003, stub=False)),
        ("printf.o/", import_member(ARM, "_printf", "_head_EPOC32_RELEASE_THUMB_UREL_LIBC_LIB",
                                    0x80000007)),
        ("open.o/", import_member(ARM, "_open", "_head_epoc32_release_marm_rel_estlib_lib",
                                  0x80000002)),
    ]
    write_case("coff-epoc-head", {"euser.lib": archive(*members)}, "", 0, out={
        "euser.idt": idt("EUSER", "3 Name=Panic Pascal=8", "12 Name=Exit"),
        "c.idt": idt("C", "7 Name=printf"),
        "estlib.idt": idt("estlib", "2 Name=open"),
    })


def import_descriptor():
    descriptor = coff_object(I386, [(".idata$2", b"\0" * 20), (".idata$6", b"zlib1.dll\0")], [
        Sym("__IMPORT_DESCRIPTOR_zlib1", 1), Sym("__NULL_IMPORT_DESCRIPTOR", 0),
        Sym("\x7fzlib1_NULL_THUNK_DATA", 0)])
    # Two undefined descriptor symbols: the last one names the DLL.
    two_dlls = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x80000008))], [
        Sym("_crc32", 1), Sym("__IMPORT_DESCRIPTOR_other", 0), Sym("__IMPORT_DESCRIPTOR_zlib1", 0)])
    # Two 4-byte .idata$5 sections: the first in section order holds the entry.
    two_slots = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x8000000A)),
                                   (".idata$5", entry(0x8000000B))], [
        Sym("_adler32", 1), Sym("__IMPORT_DESCRIPTOR_zlib1", 0)])
    members = [
        ("zlib1.dll/", descriptor),
        ("zlib1.dll/", import_member(I386, "_deflate", "__IMPORT_DESCRIPTOR_zlib1", 0x80000005)),
        ("zlib1.dll/", import_member(I386, "_inflate", "__IMPORT_DESCRIPTOR_zlib1_LIB",
                                     0x80000006)),
        ("zlib1.dll/", two_dlls),
        ("zlib1.dll/", two_slots),
    ]
    write_case("coff-import-descriptor", {"zlib1.lib": archive(*members)}, "", 0, out={
        "zlib1.idt": idt("zlib1", "5 Name=deflate", "6 Name=inflate", "8 Name=crc32",
                         "10 Name=adler32"),
    })


def head_underscores():
    members = [
        ("spin.o/", import_member(I386, "_Spin@4", "__head____widget_lib", 0x80000001)),
        ("stop.o/", import_member(I386, "_Stop", "__HEAD____Gadget_LIB", 0x80000002)),
    ]
    write_case("coff-head-underscores", {"widget.lib": archive(*members)}, "", 0, out={
        "widget.idt": idt("widget", "1 Name=Spin Pascal=4"),
        "gadget.idt": idt("Gadget", "2 Name=Stop"),
    })


def big_endian():
    # SH (0x0500) and H8/300 (0x8300) objects are stored big-endian: the
    # header is accepted byte-swapped, and so are the symbols and the
    # string-table offsets; the .idata$5 entry stays little-endian.
    sh = coff_object(SH_BIG, [(".text", b"\0\x09" * 4), (".idata$5", entry(0x8000000C))], [
        Sym(".file", -2 & 0xFFFF, FILE, aux=[b"sh.c".ljust(18, b"\0")]),
        Sym("_sh_long_function_name", 1), Sym("_head_libfoo_a", 0)], big=True)
    h8 = import_member(H8_300, "_h8fn", "__IMPORT_DESCRIPTOR_h8lib", 0x80000002, big=True)
    # Machine bytes 01 F2: 0x01F2 is listed little-endian only and 0xF201
    # not at all, so this big-endian object is refused either way.
    xbox = import_member(0x01F2, "_xbox", "_head_libxbox_a", 0x80000009, big=True)
    members = [("sh.o/", sh), ("h8.o/", h8), ("xbox.o/", xbox)]
    write_case("coff-big-endian", {"big.lib": archive(*members)}, "", 0, out={
        "foo_a.idt": idt("foo_a", "12 Name=sh_long_function_name"),
        "h8lib.idt": idt("h8lib", "2 Name=h8fn"),
    })


def gnu_descriptors():
    # i686 GNU dlltool names the descriptor __head_<library>, which no rule
    # reduces; x86-64 dlltool's _head_<library> loses its "lib" path word.
    members = [
        ("foo.o/", import_member(I386, "_foo", "__head_libfoo_a", 0x8000000C)),
        ("bar.o/", import_member(I386, "_foo", "_head_libbar_a", 0x8000000C)),
    ]
    write_case("coff-gnu-descriptors", {"mixed.a": archive(*members)},
               "UNKNOWN IMPORT DESC: __head_libfoo_a\n", 0, out={
                   "__head_libfoo_a.idt": idt("__head_libfoo_a", "12 Name=foo"),
                   "bar_a.idt": idt("bar_a", "12 Name=foo"),
               })


def messages():
    # The symbol table ends exactly at the object's end: no room for the
    # string table's length field (the names are short, so the table would
    # hold nothing but that field).
    no_strings = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x80000001))], [
        Sym("_gone", 1), Sym("_head_g", 0)], strings_cut=4)
    # The string table claims 1000 bytes; 42 follow its length field.
    truncated = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x80000001))], [
        Sym("_truncated_name", 1), Sym("__IMPORT_DESCRIPTOR_trunc", 0)], string_length=1000)
    assert len(b"_truncated_name\0__IMPORT_DESCRIPTOR_trunc\0") == 42
    # The .file record claims three auxiliary entries where two records
    # follow, so they are walked as symbols and the descriptor is found.
    aux = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x80000002))], [
        Sym("_aux_function_name", 1), Sym(".file", -2 & 0xFFFF, FILE, naux=3),
        Sym("__IMPORT_DESCRIPTOR_aux", 0), Sym("_local", 1, STATIC)])
    # The last record claims an auxiliary entry of its own.
    aux_at_end = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x80000003))], [
        Sym("_aux_end", 1), Sym("_head_auxend", 0, naux=1)])
    # No undefined external after the first external symbol: no DLL name.
    lonely = coff_object(I386, [(".text", b"\x90" * 8), (".idata$5", entry(0x80000004))], [
        Sym("_lonely", 1), Sym("_static", 1, STATIC), Sym("_undef", 0, STATIC)])
    # The only external symbol is undefined: it gives the symbol name, and
    # nothing names the DLL.
    only_undefined = coff_object(I386, [(".idata$5", entry(0x80000005))], [
        Sym("_head_libonly_a", 0)])
    members = [("gone.o/", no_strings), ("trunc.o/", truncated), ("aux.o/", aux),
               ("auxend.o/", aux_at_end), ("lonely.o/", lonely), ("only.o/", only_undefined)]
    stdout = ("Bad file (integer overflow)\n"
              "Warning: Corrupt string table length: 1000 (only 42 bytes left). Truncating.\n"
              "\n\tbad COFF symbol: too many aux records.\n"
              "\n\tbad COFF symbol: too many aux records.\n"
              "out_idt_symbol(, _lonely, 4)\n"
              "out_idt_symbol(, _head_libonly_a, 5)\n")
    write_case("coff-messages", {"messages.lib": archive(*members)}, stdout, 0, out={
        "trunc.idt": idt("trunc", "1 Name=truncated_name"),
        "aux.idt": idt("aux", "2 Name=aux_function_name"),
        "auxend.idt": idt("auxend", "3 Name=aux_end"),
    })


def with_u16(obj, at, value, e="<"):
    return obj[:at] + struct.pack(e + "H", value) + obj[at + 2:]


def with_u32(obj, at, value, e="<"):
    return obj[:at] + struct.pack(e + "I", value) + obj[at + 4:]


def not_imports():
    good = import_member(I386, "_foo", "__IMPORT_DESCRIPTOR_foo", 0x8000000C)
    idata5_header = 20 + 40 * 2  # third section header
    pointer_at = idata5_header + 20
    no_symbols = with_u32(with_u32(good, 8, 0), 12, 0)
    members = [
        ("byname.o/", import_member(I386, "_foo", "__IMPORT_DESCRIPTOR_foo", 0x0000000C)),
        ("zero.o/", import_member(I386, "_foo", "__IMPORT_DESCRIPTOR_foo", 0x80000000)),
        # An 8-byte slot is not read, even where its low half would pass
        # for ordinal 12.
        ("wide.o/", import_member(0x8664, "foo", "_head_libfoo_a", 0,
                                  idata5=struct.pack("<Q", 0x800000008000000C))),
        ("outside.o/", with_u32(good, pointer_at, 0xFFFFFFF0)),
        ("atend.o/", with_u32(good, pointer_at, len(good) - 2)),
        ("upper.o/", good[:idata5_header] + b".IDATA$5" + good[idata5_header + 8:]),
        ("negsym.o/", with_u32(good, 8, 0x80000000)),
        ("nosyms.o/", no_symbols),
        ("onebyte.o/", b"\x4c" + b"\0" * 99),
        ("alpha.o/", with_u16(good, 0, 0x0183)),
        ("sig.o/", struct.pack("<HHHHIIHH", 0, 0xFFFF, 0, 0x0001, 0, 8, 7, 0) + b"foo\0a.dll\0"),
    ]
    write_case("coff-not-imports", {"plain.lib": archive(*members)}, "", 1)


def main():
    epoc_head()
    import_descriptor()
    head_underscores()
    big_endian()
    gnu_descriptors()
    messages()
    not_imports()


if __name__ == "__main__":
    main()
