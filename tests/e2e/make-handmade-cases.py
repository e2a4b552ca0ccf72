#!/usr/bin/env python3
"""Writes the end-to-end cases whose inputs are hand-made bytes (malformed
archives, AIX small format) together with their expected output, which is
written out here by hand. Cases made from real tools live beside them and are
not touched. Run by hand when a case changes; CI only reads the results."""
import struct

from case_writer import ar_header, archive, idt, write_case as case


def short_import(symbol, dll, ordinal, machine=0x14C, name_type=0, terminated=True):
    names = symbol.encode() + b"\0" + dll.encode() + (b"\0" if terminated else b"")
    return struct.pack("<HHHHIIHH", 0, 0xFFFF, 0, machine, 0, len(names), ordinal,
                       name_type << 2) + names


def field(value, width):
    return str(value).ljust(width).encode()


def aix_small(members, first=None):
    """members: list of (name, data, date, next_override)."""
    out = bytearray(b"<aiaff>\n" + b"\0" * 60)
    offsets = []
    pos = 68
    blobs = []
    for name, data, date, _ in members:
        offsets.append(pos)
        n = len(name)
        size = 88 + n + (n & 1) + 2 + len(data)
        size += size & 1
        blobs.append(size)
        pos += size
    for i, (name, data, date, next_override) in enumerate(members):
        nxt = offsets[i + 1] if i + 1 < len(members) else 0
        if next_override is not None:
            nxt = next_override
        prev = offsets[i - 1] if i else 0
        h = field(len(data), 12) + field(nxt, 12) + field(prev, 12) + field(date, 12)
        h += field(201, 12) + field(7, 12) + field(640, 12) + field(len(name), 4)
        rec = h + name.encode() + (b"\0" if len(name) & 1 else b"") + b"`\n" + data
        if len(rec) & 1:
            rec += b"\n"
        out += rec
    first_offset = offsets[0] if first is None else first
    out[8 + 24:8 + 36] = field(first_offset, 12)
    return bytes(out)


# A command line without a library is refused, with the usage.
USAGE_REFUSED = ("quillex: no library given\n"
                 "usage: quillex LIBRARY\n"
                 "       quillex [OPTION]... LIBRARY...\n"
                 "Try 'quillex --help' for more information.\n")


def main():
    case("usage", {}, "", 2, args=[], stderr=USAGE_REFUSED)
    case("missing-file", {}, "Error: Can't open file missing.lib\n\n", 1, args=["missing.lib"])
    case("empty-file", {"empty.lib": b""}, "Error: empty.lib: not an ar file\n\n", 1)
    case("seven-bytes", {"short.lib": b"!<arch>"}, "Error: short.lib: not an ar file\n\n", 1)
    case("foreign-magic", {"pe.lib": b"MZ\x90\0\3\0\0\0\4\0"}, "Error: pe.lib: not an ar file\n\n", 1)
    case("bare-magic", {"bare.lib": b"!<arch>\n"}, "", 1)
    case("bout-magic", {"bout.lib": b"!<bout>\n" + ar_header("a.o", 2) + b"hi"}, "", 1)
    case("truncated-header", {"cut.lib": b"!<arch>\n" + ar_header("a.o", 4)[:30]},
         "Error: read error\n", 1)
    case("truncated-member", {"cut.lib": b"!<arch>\n" + ar_header("a.o", 100) + b"only a few"},
         "Error: cut.lib: Read attempt past file end\n\n", 1)
    case("huge-member-size", {"huge.lib": b"!<arch>\n" + ar_header("a.o", 9999999999) + b"data"},
         "Error: huge.lib: Read attempt past file end\n\n", 1)
    case("bad-terminator", {"bad.lib": b"!<arch>\n" + ar_header("a.o", 2, b"`x") + b"hi"},
         "Error: bad archive\n", 1)
    case("negative-bsd-name", {"bsd.lib": b"!<arch>\n" + ar_header("#1/-5", 10) + b"0123456789"},
         "Error: not enough memory\n", 1)
    case("bsd-name-past-end", {"bsd.lib": b"!<arch>\n" + ar_header("#1/500", 10) + b"0123456789"},
         "Error: read error\n", 1)
    case("long-name-table-past-end", {"gnu.lib": b"!<arch>\n" + ar_header("//", 5000) + b"x.o/\n"},
         "Error: read error\n", 1)
    case("negative-member-size", {"neg.lib": b"!<arch>\n" + ar_header("a.o", -60)},
         "Error: bad archive\n", 1)

    # DLL names that try to leave the current directory still give files in it;
    # a DLL name that runs to the member's end is not read past it.
    case("dll-names-with-paths",
         {"paths.lib": archive(("a.dll/", short_import("_up@4", "../../up.dll", 1)),
                               ("b.dll/", short_import("_abs", "/tmp/abs.DLL", 2)),
                               ("c.dll/", short_import("drive", "C:drive.dll", 3)),
                               ("d.dll/", short_import("back", "..\\win\\back.dll", 4)),
                               ("e.dll/", short_import("cut", "cut.dll", 5, terminated=False)))},
         "", 0,
         out={"up.idt": idt("../../up.dll", "1 Name=up Pascal=4"),
              "abs.idt": idt("/tmp/abs.DLL", "2 Name=abs"),
              "drive.idt": idt("C:drive.dll", "3 Name=drive"),
              "back.idt": idt("..\\win\\back.dll", "4 Name=back")})
    # DLL names that map to one file share it: the first in byte order heads
    # it, and it lists the ordinals of both.
    case("dll-names-of-one-file",
         {"case.lib": archive(("a.dll/", short_import("_one", "Foo.dll", 1)),
                              ("b.dll/", short_import("_two", "Foo.dll", 2)),
                              ("c.dll/", short_import("_three", "FOO.DLL", 3)))},
         "", 0,
         out={"foo.idt": idt("FOO.DLL", "1 Name=one", "2 Name=two", "3 Name=three")})
    # Imports found before a fatal error are never written.
    case("fatal-after-imports",
         {"late.lib": archive(("a.dll/", short_import("_first", "a.dll", 1)),
                              ("b.dll/", short_import("_second", "b.dll", 2)))
          + ar_header("bad.o", 4, b"`x") + b"oops"},
         "Error: bad archive\n", 1)

    heading = ("AIX AR format library\n\n"
               " Offset    Size   UID GID Mode    Time stamp        Module name\n"
               "-------- -------- --- --- ---- ----------------- ----------------\n")
    three = [("one.o", b"abc", 1700000000, None), ("", b"", 0, None),
             ("second_member.o", b"0123456789", 86399, None)]
    case("aix-small", {"small.a": aix_small(three)},
         heading +
         "000000A4        3 201   7  640 22:13:20 14.11.23 one.o\n"
         "0000016C       10 201   7  640 23:59:59 01.01.70 second_member.o\n", 1)
    case("aix-small-no-members", {"none.a": aix_small(three, first=0)}, heading, 1)
    looping = [("one.o", b"abc", 0, None), ("two.o", b"de", 0, 68)]
    case("aix-chain-loop", {"loop.a": aix_small(looping)},
         heading +
         "000000A4        3 201   7  640 00:00:00 01.01.70 one.o\n"
         "00000108        2 201   7  640 00:00:00 01.01.70 two.o\n"
         "Error: bad archive format\n", 1)
    case("aix-negative-date", {"date.a": aix_small([("old.o", b"x", -5, None)])},
         heading + "000000A4        1 201   7  640 ??:??:?? ??.??.?? old.o\n", 1)
    long_name = aix_small([("n.o", b"x", 0, None)])
    long_name = long_name[:68 + 84] + b"300 " + long_name[68 + 88:]
    case("aix-name-too-long", {"name.a": long_name}, heading + "Error: bad archive format\n", 1)
    cut = aix_small(three)[:68 + 120]
    case("aix-truncated", {"cut.a": cut},
         heading + "000000A4        3 201   7  640 22:13:20 14.11.23 one.o\n"
         "Error: cut.a: Read attempt past file end\n\n", 1)
    # The option form names the library, and what is wrong and where.
    case("cli-error-aix-chain-loop", {"loop.a": aix_small(looping)}, "", 1, args=["-q", "loop.a"],
         stderr="quillex: loop.a: bad archive format: the member chain comes back to offset 68\n")
    case("cli-error-aix-truncated", {"cut.a": cut}, "", 1, args=["-q", "cut.a"],
         stderr="quillex: cut.a: truncated archive: the 88 bytes read at offset 168 run past"
                " the end of the archive\n")

    # An AIX offset of 20 digits that does not fit 64 bits must not wrap to
    # 0, the end of the chain: it points past the file.
    big = b"<bigaf>\n" + field(0, 20) * 3 + field(2 ** 64, 20) + field(0, 20) * 2
    case("aix-offset-past-64-bits", {"big.a": big + b"\0" * 64},
         heading + "Error: big.a: Read attempt past file end\n\n", 1)

    # Names with line ends would forge lines of the .idt file; they are
    # refused with a warning, and the rest of the DLL is written.
    case("control-character-names",
         {"forged.lib": archive(("a.dll/", short_import("_f", "K.dll\n1 Name=fake", 1)),
                                ("b.dll/", short_import("f\r\n2 Name=injected", "K.dll", 2)),
                                ("c.dll/", short_import("_good@4", "K.dll", 3)))},
         "Warning: import by ordinal 1 ignored: its name holds a control character\n"
         "Warning: import by ordinal 2 ignored: its name holds a control character\n", 0,
         out={"k.idt": idt("K.dll", "3 Name=good Pascal=4")})

    # The option form: -v tells what was left out and why, one line per
    # reason, and "no import by ordinal" only where there was none.
    warned = ("quillex: forged.lib: warning: K.dll\\x0A1 Name=fake: import by ordinal 1 ignored: "
              "its name holds a control character\n"
              "quillex: forged.lib: warning: K.dll: import by ordinal 2 ignored: "
              "its name holds a control character\n")
    case("cli-verbose-refused",
         {"refused.lib": archive(("a.dll/", short_import("_f", "K.dll\n1 Name=fake", 1)),
                                 ("b.dll/", short_import("_zero", "K.dll", 0)),
                                 ("c.dll/", short_import("", "K.dll", 4)),
                                 ("d.dll/", short_import("_nodll", "", 5)),
                                 ("e.dll/", short_import("_good@4", "K.dll", 3))),
          "zero.lib": archive(("a.dll/", short_import("_zero", "Z.dll", 0))),
          "by-name.lib": archive(("a.dll/", short_import("_named", "N.dll", 7, name_type=1)))},
         "\nrefused.lib:\n"
         "out_idt_symbol(K.dll, _zero, 0)\n"
         "out_idt_symbol(K.dll, , 4)\n"
         "out_idt_symbol(, _nodll, 5)\n"
         "wrote k.idt (K.dll, 1 ordinal)\n"
         "refused.lib: 1 import by ordinal left out: a name holds a control character\n"
         "refused.lib: 1 import by ordinal left out: the ordinal is 0\n"
         "refused.lib: 1 import by ordinal left out: no symbol name\n"
         "refused.lib: 1 symbol left out: no DLL name\n"
         "\nzero.lib:\n"
         "out_idt_symbol(Z.dll, _zero, 0)\n"
         "zero.lib: no .idt file: everything was left out\n"
         "zero.lib: 1 import by ordinal left out: the ordinal is 0\n"
         "\nby-name.lib:\n"
         "by-name.lib: no .idt file: no import by ordinal\n", 0,
         args=["-v", "refused.lib", "zero.lib", "by-name.lib"],
         out={"k.idt": idt("K.dll", "3 Name=good Pascal=4")},
         stderr="quillex: refused.lib: warning: K.dll\\x0A1 Name=fake: import by ordinal 1 ignored: "
                "its name holds a control character\n")

    # Every warning of a library goes to standard error under its name,
    # with the DLL's, and -q silences them.
    forged = {"forged.lib": archive(("a.dll/", short_import("_f", "K.dll\n1 Name=fake", 1)),
                                    ("b.dll/", short_import("f\r\n2 Name=injected", "K.dll", 2)),
                                    ("c.dll/", short_import("_good@4", "K.dll", 3)))}
    case("cli-warnings-on-standard-error", forged, "", 0, args=["--", "forged.lib"],
         out={"k.idt": idt("K.dll", "3 Name=good Pascal=4")}, stderr=warned)
    case("cli-warnings-quiet", forged, "", 0, args=["-q", "forged.lib"],
         out={"k.idt": idt("K.dll", "3 Name=good Pascal=4")})

    # Three libraries write one file: each warning names the library whose
    # file was replaced, the one just before, and -q keeps them.
    case("cli-name-clash-three",
         {"a.lib": archive(("a.dll/", short_import("_one", "W.dll", 1))),
          "b.lib": archive(("a.dll/", short_import("_two", "w.DLL", 2))),
          "c.lib": archive(("a.dll/", short_import("_three", "W.dll", 3)))},
         "", 0, args=["-q", "a.lib", "b.lib", "c.lib"],
         out={"w.idt": idt("W.dll", "3 Name=three")},
         stderr="quillex: b.lib: warning: w.idt replaces the one from a.lib\n"
                "quillex: c.lib: warning: w.idt replaces the one from b.lib\n")


if __name__ == "__main__":
    main()
