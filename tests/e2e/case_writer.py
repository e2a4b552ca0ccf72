"""What the end-to-end case generators share: writing a case folder the way
tests/e2e/run_case.sh reads it, the ar archive the inputs are packed in, and
the text of an expected .idt file."""
import os
import shutil

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")

IDT_HEADER = (";DECLARATION\r\nALIGNMENT 4\r\n\r\n; Module Name and Description\r\n"
              "0 Name=%s\r\n;---------------------------------------\r\n")
IDT_TRAILER = ";------------------EOF------------------\r\n"


def idt(dll, *lines):
    """An .idt file's text: the header naming dll, the given lines, the trailer."""
    return IDT_HEADER % dll + "".join(line + "\r\n" for line in lines) + IDT_TRAILER


def ar_header(name, size, terminator=b"`\n"):
    """An ar member header; name is written as given, "/" and all."""
    h = name.ljust(16).encode() + "0".ljust(12).encode() + "0".ljust(6).encode()
    h += "0".ljust(6).encode() + "644".ljust(8).encode() + str(size).ljust(10).encode()
    return h + terminator


def archive(*members):
    """An ar archive of (name, bytes) members, each padded to an even size."""
    out = b"!<arch>\n"
    for name, data in members:
        out += ar_header(name, len(data)) + data
        if len(data) & 1:
            out += b"\n"
    return out


def write_case(name, files, stdout, status, args=None, out=None, stderr=None):
    """Replaces the case folder cases/<name>: files ({name: bytes}) go to
    in/, args (by default the first file's name; an empty list writes no
    args file), the expected stdout and status, out ({name: bytes or
    text}): the files the run must leave, and stderr when the run writes
    there. Text is written as UTF-8 with its line ends as given."""
    d = os.path.join(CASES, name)
    shutil.rmtree(d, ignore_errors=True)
    write_files(os.path.join(d, "in"), files)
    if args is None:
        args = [next(iter(files))] if files else []
    if args:
        write_files(d, {"args": "\n".join(args) + "\n"})
    write_files(d, {"stdout": stdout, "status": "%d\n" % status})
    if stderr:
        write_files(d, {"stderr": stderr})
    if out:
        write_files(os.path.join(d, "out"), out)


def write_files(folder, files):
    os.makedirs(folder, exist_ok=True)
    for fname, data in files.items():
        with open(os.path.join(folder, fname), "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
