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
import struct

from case_writer import archive, idt, write_case


def short_import(symbol, dll, ordinal, machine=0x8664):
    """A short import object importing symbol by ordinal; names in UTF-8."""
    names = symbol.encode() + b"\0" + dll.encode() + b"\0"
    return struct.pack("<HHHHIIHH", 0, 0xFFFF, 0, machine, 0, len(names), ordinal, 0) + names


def case(name, lib_name, imports, expected):
    """imports: (symbol, dll, ordinal), one member each; expected: {file:
    (dll, [lines])}."""
    members = (("m%d.obj/" % i, short_import(*imp)) for i, imp in enumerate(imports))
    out = {fname: idt(dll, *lines) for fname, (dll, lines) in expected.items()}
    write_case(name, {lib_name: archive(*members)}, "", 0, out=out)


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
