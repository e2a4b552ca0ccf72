#!/usr/bin/env python3
"""Writes the module-definition (.def) files the benchmark libraries are
built from. The output depends only on the arguments, so the libraries built
from it are the same on every machine and every run.

  make_defs.py short COUNT DLLS OUTDIR   COUNT names over DLLS files dllNN.def
  make_defs.py long COUNT OUTDIR         COUNT names in one file long.def

Every export is NONAME, so every one of them is an import by ordinal.
"""
import os
import sys


def write_def(path, dll, entries):
    lines = ["LIBRARY %s" % dll, "EXPORTS"]
    lines += ["Func%06d @%d NONAME" % (index, ordinal) for index, ordinal in entries]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def short_defs(count, dlls, outdir):
    # Names are dealt round-robin, so every DLL gets a run of ordinals
    # starting at 1 and the names of one DLL are spread over the whole range.
    for dll in range(dlls):
        entries = [(index, index // dlls + 1) for index in range(dll, count, dlls)]
        write_def(os.path.join(outdir, "dll%02d.def" % dll), "dll%02d.dll" % dll, entries)


def long_def(count, outdir):
    if count > 65535:
        sys.exit("make_defs.py: an ordinal is 16 bits; at most 65535 entries")
    entries = [(index, index + 1) for index in range(count)]
    write_def(os.path.join(outdir, "long.def"), "long.dll", entries)


def main(argv):
    if len(argv) == 5 and argv[1] == "short":
        count, dlls = int(argv[2]), int(argv[3])
        if dlls < 1 or dlls > 100 or count < dlls or (count + dlls - 1) // dlls > 65535:
            sys.exit("make_defs.py: need 1..100 DLLs, at least one name and at most 65535 per DLL")
        short_defs(count, dlls, argv[4])
    elif len(argv) == 4 and argv[1] == "long":
        long_def(int(argv[2]), argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
