#!/usr/bin/env python3
"""Writes the module-definition (.def) files the benchmark libraries are
built from. The output depends only on the arguments, so the libraries built
from it are the same on every machine and every run.

  make_defs.py short COUNT DLLS OUTDIR          COUNT names over DLLS files dllNN.def
  make_defs.py long COUNT OUTDIR                COUNT names in one file long.def
  make_defs.py win32 DLLS LARGEST SMALLEST OUTDIR
                                                DLLS files dllNN.def whose sizes fall
                                                evenly (geometrically) from LARGEST to
                                                SMALLEST, names like CreateFileExW_3_1207
  make_defs.py win32-scaled TOTAL DLLS OUTDIR   TOTAL names over DLLS files, sizes
                                                spread 30:1 as in win32, short names
                                                like CreateObjectExW_123@8
  make_defs.py win32-unsorted TOTAL DLLS OUTDIR TOTAL names over DLLS files, sizes as in
                                                win32-scaled, names as in win32, listed
                                                in ordinal order, so the names come
                                                scrambled
  make_defs.py batch LIBRARIES NAMES OUTDIR     LIBRARIES files libNNN.def of NAMES
                                                names each, for the batch run

Every export is NONAME, so every one of them is an import by ordinal.
"""
import os
import sys

MAX_ORDINAL = 65535

# Words that make names shaped like the Win32 API's, so that name lengths
# and their spread resemble a real system library rather than Func000000.
VERBS = ["Create", "Open", "Close", "Get", "Set", "Query", "Enum", "Find", "Read", "Write",
         "Delete", "Register", "Load", "Free", "Map", "Lock", "Copy", "Move", "Init", "Start",
         "Stop", "Wait", "Post", "Send", "Update", "Flush", "Duplicate", "Release", "Acquire"]
NOUNS = ["File", "Window", "Process", "Thread", "Handle", "Event", "Mutex", "Key", "Value",
         "Object", "Device", "Module", "Library", "Section", "View", "Memory", "Heap", "Token",
         "Service", "Console", "Pipe", "Path", "Directory", "Volume", "Font", "Bitmap", "Brush",
         "Menu", "Cursor", "Icon", "Clipboard", "Timer", "Port", "Socket", "Buffer", "Context",
         "Security", "Descriptor", "Resource", "Message", "Class", "Stream", "Property"]
SUFFIXES = ["", "Ex", "W", "A", "ExW", "ExA", "2", "Internal"]
SYSTEM_DLLS = ["KERNEL32.dll", "USER32.dll", "GDI32.dll", "ADVAPI32.dll", "SHELL32.dll",
               "ole32.dll", "OLEAUT32.dll", "COMCTL32.dll", "comdlg32.dll", "WS2_32.dll",
               "WINMM.dll", "VERSION.dll", "SHLWAPI.dll", "CRYPT32.dll", "SETUPAPI.dll",
               "RPCRT4.dll", "msvcrt.dll", "ntdll.dll", "IMM32.dll", "WINSPOOL.DRV"]
SPREAD = 30     # largest DLL / smallest DLL, as 9,000 to 300


def write_def(path, dll, entries):
    """entries: (name, ordinal) pairs, written in the order given."""
    lines = ["LIBRARY %s" % dll, "EXPORTS"]
    lines += ["%s @%d NONAME" % (name, ordinal) for name, ordinal in entries]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def short_defs(count, dlls, outdir):
    # Names are dealt round-robin, so every DLL gets a run of ordinals
    # starting at 1 and the names of one DLL are spread over the whole range.
    for dll in range(dlls):
        entries = [("Func%06d" % index, index // dlls + 1) for index in range(dll, count, dlls)]
        write_def(os.path.join(outdir, "dll%02d.def" % dll), "dll%02d.dll" % dll, entries)


def batch_defs(libraries, names, outdir):
    for lib in range(libraries):
        entries = [("Func%03d_%04d" % (lib, index), index + 1) for index in range(names)]
        write_def(os.path.join(outdir, "lib%03d.def" % lib), "lib%03d.dll" % lib, entries)


def long_def(count, outdir):
    if count > MAX_ORDINAL:
        sys.exit("make_defs.py: an ordinal is 16 bits; at most 65535 entries")
    entries = [("Func%06d" % index, index + 1) for index in range(count)]
    write_def(os.path.join(outdir, "long.def"), "long.dll", entries)


def mix(*numbers):
    """A fixed scramble of small numbers, so that word choices look random
    but never depend on Python's random module or its version."""
    h = 2166136261
    for n in numbers:
        h = ((h ^ n) * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
    return h


def api_words(h):
    return VERBS[h % len(VERBS)], NOUNS[(h >> 8) % len(NOUNS)], SUFFIXES[(h >> 16) % len(SUFFIXES)]


def stdcall(h, ordinal):
    """Every second import is stdcall, with 0 to 48 bytes of arguments."""
    return "@%d" % (4 * ((h >> 20) % 13)) if ordinal % 2 else ""


def long_name(dll, ordinal):
    """15 to 40 characters before any decoration: Verb Noun... Suffix,
    then the DLL and the ordinal, which keep it unique."""
    h = mix(dll, ordinal)
    verb, noun, suffix = api_words(h)
    tail = "%s_%d_%d" % (suffix, dll, ordinal)
    target = 15 + (h >> 24) % 26
    name = verb + noun
    extra = 0
    while len(name + tail) < target:
        word = NOUNS[mix(h, extra) % len(NOUNS)]
        if len(name + word + tail) > 40:
            break
        name += word
        extra += 1
    name += tail
    while len(name) < 15:
        name = "X" + name
    return name + stdcall(h, ordinal)


def short_name(dll, ordinal, index):
    h = mix(dll, ordinal)
    verb, noun, suffix = api_words(h)
    return "%s%s%s_%d%s" % (verb, noun, suffix, index, stdcall(h, ordinal))


def dll_name(dll):
    if dll < len(SYSTEM_DLLS):
        return SYSTEM_DLLS[dll]
    return "api-ms-win-core-%s-l1-1-%d.dll" % (NOUNS[dll % len(NOUNS)].lower(), dll)


def falling_sizes(dlls, largest, smallest):
    if dlls == 1:
        return [largest]
    step = (smallest / largest) ** (1 / (dlls - 1))
    return [round(largest * step ** k) for k in range(dlls)]


def sizes_for_total(total, dlls):
    """DLL sizes spread SPREAD:1 like win32's, adding up to exactly total."""
    weights = falling_sizes(dlls, SPREAD * 1000, 1000)
    sizes = [total * w // sum(weights) for w in weights]
    for k in range(total - sum(sizes)):
        sizes[k % dlls] += 1
    return sizes


def write_win32(sizes, outdir, name_of, by_name=True):
    """One def per DLL, sorted by name as a real one is, so the ordinals
    come in scrambled order; or, not by_name, in ordinal order, as a
    library made from an ordinal-numbered list is, so the names do."""
    if max(sizes) > MAX_ORDINAL or min(sizes) < 1:
        sys.exit("make_defs.py: every DLL needs 1 to 65535 imports")
    index = 0
    for dll, size in enumerate(sizes):
        entries = []
        for ordinal in range(1, size + 1):
            entries.append((name_of(dll, ordinal, index), ordinal))
            index += 1
        if by_name:
            entries.sort()
        write_def(os.path.join(outdir, "dll%02d.def" % dll), dll_name(dll), entries)


def main(argv):
    if len(argv) == 5 and argv[1] == "short":
        count, dlls = int(argv[2]), int(argv[3])
        if dlls < 1 or dlls > 100 or count < dlls or (count + dlls - 1) // dlls > MAX_ORDINAL:
            sys.exit("make_defs.py: need 1..100 DLLs, at least one name and at most 65535 per DLL")
        short_defs(count, dlls, argv[4])
    elif len(argv) == 4 and argv[1] == "long":
        long_def(int(argv[2]), argv[3])
    elif len(argv) == 6 and argv[1] == "win32":
        sizes = falling_sizes(int(argv[2]), int(argv[3]), int(argv[4]))
        write_win32(sizes, argv[5], lambda dll, ordinal, index: long_name(dll, ordinal))
    elif len(argv) == 5 and argv[1] == "win32-scaled":
        sizes = sizes_for_total(int(argv[2]), int(argv[3]))
        write_win32(sizes, argv[4], short_name)
    elif len(argv) == 5 and argv[1] == "win32-unsorted":
        sizes = sizes_for_total(int(argv[2]), int(argv[3]))
        write_win32(sizes, argv[4], lambda dll, ordinal, index: long_name(dll, ordinal), by_name=False)
    elif len(argv) == 5 and argv[1] == "batch":
        libraries, names = int(argv[2]), int(argv[3])
        if libraries < 1 or libraries > 1000 or names < 1 or names > MAX_ORDINAL:
            sys.exit("make_defs.py: need 1..1000 libraries of 1..65535 names")
        batch_defs(libraries, names, argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
