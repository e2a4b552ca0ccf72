"""Input libraries for the environment test: ar archives of COFF short
import members, AIX big-format headers, and the checked-in ELF stub library."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bounds"))
import adversarial  # noqa: E402

ELF_STUBS = os.path.join(HERE, "..", "e2e", "cases", "elf-import-stubs", "in", "stubs.a")


def short_import(symbol, dll, ordinal):
    """An i386 short import object, imported by ordinal (name type bits 0)."""
    names = symbol.encode() + b"\0" + dll.encode() + b"\0"
    return struct.pack("<HHHHIIHH", 0, 0xFFFF, 0, 0x14C, 0, len(names), ordinal, 0) + names


def imports(dlls, prefix="fn", width=0):
    """dlls: {dll name: number of imports}. Ordinals are 1..n; width pads the
    symbol names so that the .idt files grow without more members."""
    members = []
    for dll, count in dlls.items():
        for i in range(count):
            symbol = ("_%s_%d" % (prefix, i)).ljust(width, "x") + "@8"
            members.append((dll + "/", short_import(symbol, dll, i + 1)))
    return adversarial.archive(members)


def elf_stubs():
    with open(ELF_STUBS, "rb") as f:
        return f.read()


def _field(value, width):
    return str(value).encode().ljust(width)


def aix_big_header(first_member, member_table=0):
    return (b"<bigaf>\n" + _field(member_table, 20) + _field(0, 20) * 2
            + _field(first_member, 20) * 2 + _field(0, 20))


def aix_big_member(size, next_member, name=b"m.o", name_length=None):
    length = len(name) if name_length is None else name_length
    return (_field(size, 20) + _field(next_member, 20) + _field(0, 20) + _field(0, 12) * 3
            + _field(644, 12) + _field(length, 4) + name + b"`\n")


def aix_chain(first, count, loop_to):
    """count members from offset first, the last pointing back at loop_to."""
    out, pos = b"", first
    for i in range(count):
        name = b"m%03d.o" % i
        nxt = pos + 112 + len(name) + 2 if i + 1 < count else loop_to
        out += aix_big_member(0, nxt, name)
        pos = first + len(out)
    return out


def sparse_aix(path, head, size):
    """head padded to 4 KiB, then a hole up to size bytes."""
    with open(path, "wb") as f:
        f.write(head.ljust(4096, b"\0"))
    os.truncate(path, size)
