#!/usr/bin/env python3
"""Writes the end-to-end cases about names that Windows handles its own way,
with their expected output written out here by hand:

- unicode-names: an archive whose name is not ASCII, holding imports from
  DLLs whose names are not ASCII (two-, three- and four-byte UTF-8, the last
  a UTF-16 surrogate pair); the names must survive the wide-name interfaces
  unchanged, into the .idt files' names and contents.
- device-names: DLLs called like Windows devices (CON, NUL, COM1, LPT1, AUX
  with an extension), read from an archive named like one; their .idt files
  are ordinary files in the current directory on every platform.

Run by hand when a case changes; CI only reads the results."""
import os
import shutil
import struct

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")

IDT_HEADER = (";DECLARATION\r\nALIGNMENT 4\r\n\r\n; Module Name and Description\r\n"
              "0 Name=%s\r\n;---------------------------------------\r\n")
IDT_TRAILER = ";------------------EOF------------------\r\n"


def short_import(symbol, dll, ordinal, machine=0x8664):
    """A short import object importing symbol by ordinal; names in UTF-8."""
    names = symbol.encode() + b"\0" + dll.encode() + b"\0"
    return struct.pack("<HHHHIIHH", 0, 0xFFFF, 0, machine, 0, len(names), ordinal, 0) + names


def archive(*members):
    out = b"!<arch>\n"
    for i, data in enumerate(members):
        name = "m%d.obj/" % i
        out += name.ljust(16).encode() + b"0".ljust(12) + b"0".ljust(6) + b"0".ljust(6)
        out += b"644".ljust(8) + str(len(data)).ljust(10).encode() + b"`\n" + data
        if len(data) & 1:
            out += b"\n"
    return out


def case(name, lib_name, imports, expected):
    """imports: (symbol, dll, ordinal); expected: {file: (dll, [lines])}."""
    d = os.path.join(CASES, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(os.path.join(d, "in"))
    os.makedirs(os.path.join(d, "out"))
    with open(os.path.join(d, "in", lib_name), "wb") as f:
        f.write(archive(*(short_import(*i) for i in imports)))
    with open(os.path.join(d, "args"), "w", encoding="utf-8") as f:
        f.write(lib_name + "\n")
    with open(os.path.join(d, "stdout"), "w") as f:
        f.write("")
    with open(os.path.join(d, "status"), "w") as f:
        f.write("0\n")
    for fname, (dll, lines) in expected.items():
        with open(os.path.join(d, "out", fname), "wb") as f:
            f.write(((IDT_HEADER % dll) + "".join(l + "\r\n" for l in lines)
                     + IDT_TRAILER).encode())


def main():
    # Only A..Z are lowered in file names: Ü and the others keep their case.
    case("unicode-names", "bibliothèk-書庫.lib",
         [("_Grüßen@8", "Grüße.dll", 2),
          ("Öffnen", "Grüße.dll", 1),
          ("_Überall", "ÜBER.DLL", 7),
          ("関数", "日本語.dll", 3),
          ("_smile@4", "Lächeln😀.dll", 4)],
         {"grüße.idt": ("Grüße.dll", ["1 Name=Öffnen", "2 Name=Grüßen Pascal=8"]),
          "Über.idt": ("ÜBER.DLL", ["7 Name=Überall"]),
          "日本語.idt": ("日本語.dll", ["3 Name=関数"]),
          "lächeln😀.idt": ("Lächeln😀.dll", ["4 Name=smile Pascal=4"])})
    case("device-names", "aux.lib",
         [("_Read", "CON.dll", 1),
          ("_Drop", "nul.dll", 2),
          ("_Send", "Com1.DLL", 3),
          ("_Print", "lpt1.drv", 4),
          ("_Help", "aux.x.dll", 5)],
         {"con.idt": ("CON.dll", ["1 Name=Read"]),
          "nul.idt": ("nul.dll", ["2 Name=Drop"]),
          "com1.idt": ("Com1.DLL", ["3 Name=Send"]),
          "lpt1.drv.idt": ("lpt1.drv", ["4 Name=Print"]),
          "aux.x.idt": ("aux.x.dll", ["5 Name=Help"])})


if __name__ == "__main__":
    main()
