#!/usr/bin/env python3
"""The check of the .def reader against llvm-dlltool: each case folder under
CHECK (tests/data/defs-input/check, made by make-check-libs.sh there) holds
in.def, the import library in.lib that `llvm-dlltool -m i386` made from it
with every entry NONAME, and the .idt files that the library gives. quillex
converts in.lib in a scratch directory and must write exactly those files,
byte for byte. With --def-input it converts in.def as well, which must give
the same files; module_definition_test.cpp derives them from in.def through
def_parse meanwhile.

    check_against_dlltool.py QUILLEX CHECK [--def-input]

Prints one line per difference and exits 1; prints nothing and exits 0 when
every case agrees.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def written_files(quillex, case_dir, input_name):
    """The .idt files a run of quillex on the case's input writes: name -> bytes."""
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(os.path.join(case_dir, input_name), scratch)
        run = subprocess.run([quillex, input_name], cwd=scratch, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=60)
        if run.returncode != 0:
            return None, "exit status %d: %s" % (run.returncode, run.stderr.decode(errors="replace").strip())
        files = {}
        for name in sorted(os.listdir(scratch)):
            if name.endswith(".idt"):
                with open(os.path.join(scratch, name), "rb") as f:
                    files[name] = f.read()
        return files, None


def expected_files(case_dir):
    files = {}
    for name in sorted(os.listdir(case_dir)):
        if name.endswith(".idt"):
            with open(os.path.join(case_dir, name), "rb") as f:
                files[name] = f.read()
    return files


def differences(quillex, case_dir, input_name):
    case = "%s/%s" % (os.path.basename(case_dir), input_name)
    got, failure = written_files(quillex, case_dir, input_name)
    if failure:
        return ["%s: %s" % (case, failure)]
    expected = expected_files(case_dir)
    found = []
    for name in sorted(set(got) | set(expected)):
        if name not in got:
            found.append("%s: did not write %s" % (case, name))
        elif name not in expected:
            found.append("%s: wrote %s, which it should not" % (case, name))
        elif got[name] != expected[name]:
            found.append("%s: %s differs from the expected file" % (case, name))
    return found


def main():
    args = [a for a in sys.argv[1:] if a != "--def-input"]
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    quillex, check = os.path.abspath(args[0]), os.path.abspath(args[1])
    inputs = ["in.lib"] + (["in.def"] if "--def-input" in sys.argv[1:] else [])
    cases = sorted(d for d in os.listdir(check) if os.path.isdir(os.path.join(check, d)))
    found = []
    for case in cases:
        for input_name in inputs:
            found += differences(quillex, os.path.join(check, case), input_name)
    if not cases:
        found.append("%s: no case folders" % check)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
