#!/usr/bin/env python3
"""Builds the fuzzing seed corpus from the checked-in fixtures: every test
input as it is, and every object wrapped as the single member of a regular
archive (GNU and BSD names) and of an AIX big archive, so that the fuzzer
starts past the archive header with each kind of member.

usage: make-seeds.py OUTPUT_DIR"""
import hashlib
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCES = [os.path.join(ROOT, "e2e", "cases"), os.path.join(ROOT, "data"),
           os.path.join(ROOT, "fuzz", "regressions")]
ARCHIVE_MAGICS = (b"!<arch>\n", b"!<bout>\n", b"!<elf_>\n", b"<aiaff>\n", b"<bigaf>\n")
MAX_SEED = 1 << 20


def ar_member(name, data):
    header = (name.ljust(16) + "0".ljust(12) + "0".ljust(6) + "0".ljust(6) + "644".ljust(8)
              + str(len(data)).ljust(10) + "`\n").encode()
    return header + data + (b"\n" if len(data) & 1 else b"")


def gnu_archive(data):
    return b"!<arch>\n" + ar_member("m.o/", data)


def bsd_archive(data):
    name = b"member_with_long_name.obj\0\0\0"
    return b"!<arch>\n" + ar_member("#1/%d" % len(name), name + data)


def aix_big(data):
    name = b"m.o"
    member = (str(len(data)).ljust(20) + "0".ljust(20) + "0".ljust(20) + "0".ljust(12) * 3
              + "644".ljust(12) + str(len(name)).ljust(4)).encode() + name + b"\0`\n" + data
    header = b"<bigaf>\n" + (b"0".ljust(20) * 3) + b"128".ljust(20) + b"128".ljust(20) + b"0".ljust(20)
    return header + member


def fixtures():
    for source in SOURCES:
        for dirpath, _, files in os.walk(source):
            for f in files:
                path = os.path.join(dirpath, f)
                if os.path.getsize(path) <= MAX_SEED:
                    with open(path, "rb") as fh:
                        yield fh.read()


def is_module_definition(data):
    """A text whose first statement is LIBRARY, NAME or EXPORTS, as the
    program tells them (roughly: the seeds need not be exact)."""
    for line in data.splitlines():
        words = line.strip().split()
        if not words or words[0].startswith(b";"):
            continue
        return words[0] in (b"LIBRARY", b"NAME", b"EXPORTS")
    return False


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = set()
    for data in fixtures():
        if data.startswith(ARCHIVE_MAGICS) or data.startswith(b"MZ") or is_module_definition(data):
            seeds.add(data)
        elif data.startswith((b"\x7fELF", b"\x00\x00\xff\xff")) or data[:2] in (b"\x4c\x01", b"\x64\x86", b"\x64\xaa"):
            seeds.update({gnu_archive(data), bsd_archive(data), aix_big(data)})
    for data in seeds:
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(data)
    print("%d seeds in %s" % (len(seeds), out))


if __name__ == "__main__":
    main()
