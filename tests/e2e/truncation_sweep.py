#!/usr/bin/env python3
"""Cuts a library at every length from 8 bytes to its whole size and runs
quillex's option form on each cut: a cut must give either the whole result
(status 0, the files of the whole library, byte for byte) or an error that
names the library (status 1, no file, standard error "quillex: LIBRARY: "),
never status 0 without its files. A cut to the 8-byte magic alone is an
empty archive, which converts to nothing with status 0.

    truncation_sweep.py BINARY LIBRARY
"""
import os
import subprocess
import sys
import tempfile


def run(binary, library_bytes, work):
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    with open(os.path.join(work, "t.lib"), "wb") as f:
        f.write(library_bytes)
    done = subprocess.run([binary, "-q", "t.lib"], cwd=work, capture_output=True, timeout=60)
    files = {}
    for name in sorted(os.listdir(work)):
        if name != "t.lib":
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
    return done.returncode, done.stderr, files


def main():
    binary, library = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(library, "rb") as f:
        whole = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        status, _, whole_files = run(binary, whole, work)
        if status != 0 or not whole_files:
            sys.exit("the whole library does not convert")
        for n in range(8, len(whole)):
            status, stderr, files = run(binary, whole[:n], work)
            if n == 8:
                ok = status == 0 and not files
            elif status == 0:
                ok = files == whole_files
            else:
                ok = status == 1 and not files and stderr.startswith(b"quillex: t.lib: ")
            if not ok:
                failures.append("cut at %d: status %d, files %s, stderr %r" % (n, status, sorted(files), stderr[:120]))
    for failure in failures:
        print(failure)
    print("%d cuts, %d wrong" % (len(whole) - 8, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
