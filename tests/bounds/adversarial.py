"""Adversarial archives for the resource bounds test. Each maker takes a
scale and returns the archive's bytes; the archive grows about linearly with
the scale, so that run time and memory can be compared across scales."""
import struct

UNIT = 64 * 1024


def ar_header(name, size):
    return (name.ljust(16) + "0".ljust(12) + "0".ljust(6) + "0".ljust(6) + "644".ljust(8)
            + str(size).ljust(10)[:10] + "`\n").encode()


def archive(members):
    out = bytearray(b"!<arch>\n")
    for name, data in members:
        out += ar_header(name, len(data)) + data
        if len(data) & 1:
            out += b"\n"
    return bytes(out)


def elf32(sections, e_shnum=None, section0=None):
    """A little-endian ELF32 ARM relocatable object. sections: list of
    (sh_type, data, sh_link, sh_entsize, sh_size_override)."""
    body = bytearray()
    offsets = []
    for _, data, _, _, _ in sections:
        offsets.append(52 + len(body))
        body += data
        body += b"\0" * (-len(body) % 4)
    shoff = 52 + len(body)
    headers = bytearray(section0 or b"\0" * 40)
    for (sh_type, data, link, entsize, size), off in zip(sections, offsets):
        sh_size = len(data) if size is None else size
        headers += struct.pack("<10I", 0, sh_type, 0, 0, off, sh_size, link, 1, 4, entsize)
    count = len(sections) + 1 if e_shnum is None else e_shnum
    ident = b"\x7fELF\x01\x01\x01" + b"\0" * 9
    header = ident + struct.pack("<HHIIIIIHHHHHH", 1, 40, 1, 0, 0, shoff, 0, 52, 0, 0, 40,
                                 count, 0)
    return header + bytes(body) + bytes(headers)


def symbols(count, st_name, st_info=0x12):
    entry = struct.pack("<IIIBBH", st_name, 0, 0, st_info, 0, 1)
    return struct.pack("<IIIBBH", 0, 0, 0, 0, 0, 0) + entry * (count - 1)


def huge_member_size(scale):
    return b"!<arch>\n" + ar_header("big.o", 9999999999) + b"x" * (scale * UNIT)


def huge_bsd_name(scale):
    return b"!<arch>\n" + ar_header("#1/2147483647", scale * UNIT) + b"n" * (scale * UNIT)


def many_small_members(scale):
    return archive([("m%d.o" % i, b"zz") for i in range(scale * UNIT // 64)])


def many_short_imports(scale):
    members = []
    for i in range(scale * UNIT // 100):
        names = b"_symbol_number_%d\0big.dll\0" % i
        members.append(("big.dll", struct.pack("<HHHHIIHH", 0, 0xFFFF, 0, 0x14C, 0, len(names),
                                               (i % 65535) + 1, 0) + names))
    return archive(members)


def elf_counts_near_2_32(scale):
    # Extended numbering claims 0xFFFFFFFF sections; a symbol table claims
    # 0xFFFFFFF0 bytes of one-byte entries.
    section0 = struct.pack("<10I", 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0)
    lying = elf32([(2, symbols(scale * UNIT // 16, 0), 0, 1, 0xFFFFFFF0)], e_shnum=0,
                  section0=section0)
    plain = elf32([(2, symbols(scale * UNIT // 16, 0), 0, 1, 0xFFFFFFF0)])
    return archive([("lying.o", lying), ("plain.o", plain)])


def elf_unterminated_strings(scale):
    # Every symbol names a string that runs to the end of the member.
    strings = b"\0" + b"s" * (scale * UNIT // 2)
    syms = symbols(scale * UNIT // 32, 1)
    return archive([("strings.o", elf32([(3, strings, 0, 0, None), (2, syms, 1, 16, None)]))])


def elf_entsize_zero(scale):
    syms = symbols(scale * UNIT // 16, 1)
    return archive([("zero.o", elf32([(3, b"\0name\0", 0, 0, None), (2, syms, 1, 0, None)]))])


def aix_chain_loop(scale):
    count = scale * UNIT // 140
    out = bytearray(b"<bigaf>\n" + b"0".ljust(20) * 3 + b"128".ljust(20) * 2 + b"0".ljust(20))
    pos = 128
    for i in range(count):
        name = b"m%06d.o" % i
        nxt = pos + 112 + len(name) + 2 + 2 if i + 1 < count else 128
        out += (b"2".ljust(20) + str(nxt).encode().ljust(20) + b"0".ljust(20) + b"0".ljust(12) * 3
                + b"644".ljust(12) + str(len(name)).encode().ljust(4)) + name + b"`\n" + b"zz"
        pos = len(out)
    return bytes(out)


def attributes_nested(scale):
    # Vendor subsections whose lengths nest ever deeper, then one long
    # attribute list.
    body = bytearray(b"A")
    for _ in range(scale * 200):
        body += struct.pack("<I", 4) + b"aeabi\0"
    attrs = b"\x06\x0a" * (scale * UNIT // 4)
    sub = b"\x01" + struct.pack("<I", 5 + len(attrs)) + attrs
    body += struct.pack("<I", 4 + 6 + len(sub)) + b"aeabi\0" + sub
    return archive([("attrs.o", elf32([(0x70000003, bytes(body), 0, 0, None)]))])


def elf_versym_overlapping_names(scale):
    # Every versioned symbol names a different offset of long runs of one
    # character, so each name is a long tail of the same bytes.
    count = scale * UNIT // 32
    strings = b"\0" + (b"v" * 1023 + b"\0") * (count // 1024 + 1)
    entries = [struct.pack("<IIIBBH", 0, 0, 0, 0, 0, 0)]
    for i in range(1, count):
        entries.append(struct.pack("<IIIBBH", 1 + i % (len(strings) - 2), 0, 0, 0x12, 0, 1))
    versym = struct.pack("<H", 0) + struct.pack("<H", 2) * (count - 1)
    return archive([("versym.o", elf32([(3, strings, 0, 0, None), (11, b"".join(entries), 1, 16, None),
                                        (0x6FFFFFFF, versym, 2, 2, None)]))])


def pe_export_table_2_28(scale):
    """A PE32 image whose export directory claims 2^28 functions and names,
    its tables in a section as large as the file: a reader must refuse the
    count before it sizes anything by it."""
    data_size = scale * UNIT
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    file_header = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 224, 0x2102)
    optional = bytearray(224)
    struct.pack_into("<H", optional, 0, 0x10B)
    struct.pack_into("<I", optional, 92, 16)
    struct.pack_into("<II", optional, 96, 0x1000, 40)
    section = struct.pack("<8sIIIIIIHHI", b".edata", data_size, 0x1000, data_size, 0x200,
                          0, 0, 0, 0, 0x40000040)
    headers = dos + b"PE\0\0" + file_header + bytes(optional) + section
    directory = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, 0x1028, 1, 1 << 28, 1 << 28,
                            0x1030, 0x1030, 0x1030)
    body = directory + b"big.dll\0" + bytes(data_size - len(directory) - 8)
    return headers + bytes(0x200 - len(headers)) + body


MAKERS = {
    "huge-member-size": huge_member_size,
    "huge-bsd-name": huge_bsd_name,
    "many-small-members": many_small_members,
    "many-short-imports": many_short_imports,
    "elf-counts-near-2^32": elf_counts_near_2_32,
    "elf-unterminated-strings": elf_unterminated_strings,
    "elf-entsize-zero": elf_entsize_zero,
    "aix-chain-loop": aix_chain_loop,
    "attributes-nested": attributes_nested,
    "elf-versym-overlapping-names": elf_versym_overlapping_names,
    "pe-export-table-2^28": pe_export_table_2_28,
}
