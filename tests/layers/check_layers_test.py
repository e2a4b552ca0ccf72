#!/usr/bin/env python3
"""scripts/check-layers.py on tiny source trees: a clean tree passes, and
each breach is reported at its file and line under its rule, and nothing
else is."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers.py")

# A tree that keeps every rule, with the allowed uses that look like breaches:
# the driver including every room, a new reader room (macho/) below it, the ELF
# reports including the ELF reader, includes found beside the includer, the
# writer and the platform layer touching stdout, main and the platform layer
# ending the process, stderr, formatting into buffers, member calls, and
# breaches inside comments and literals.
CLEAN = {
    "driver/main.cpp": '#include "driver/run.h"\n#include "runtime/output_writer.h"\n'
                       "int main(int c, char** v) { std::exit(run(c, v)); }\n",
    "driver/run.h": "int run(int, char**);\n",
    "driver/run.cpp": '#include "run.h"\n#include "archive/archive.h"\n'
                      '#include "coff/short_import.h"\n#include "idt/import_registry.h"\n'
                      '#include "driver/elf_member.h"\n#include "macho/macho_image.h"\n',
    "driver/elf_member.h": '#include "elf/elf_context.h"\n',
    "driver/elf_member.cpp": '#include "driver/elf_member.h"\n#include "elfdump/dump_versions.h"\n',
    "runtime/platform.h": "void platform_end(int);\n",
    "runtime/platform_posix.cpp": '#include "runtime/platform.h"\n'
                                  "void platform_end(int s) { std::fflush(stdout); _Exit(s); }\n",
    "runtime/buffers.h": '#include "runtime/platform.h"\n',
    "runtime/buffers.cpp": '#include "runtime/buffers.h"\n',
    "runtime/output_writer.h": '#include "runtime/buffers.h"\n',
    "runtime/output_writer.cpp": '#include "runtime/output_writer.h"\n'
                                 "void w(const char* b, int n) { std::fwrite(b, 1, n, stdout); }\n",
    "runtime/reader_sink.cpp": '#include "runtime/output_writer.h"\n'
                               "void f(output_writer& out, char* b) {\n"
                               '    std::fprintf(stderr, "oops\\n");\n'
                               '    std::snprintf(b, 4, "%d", 1); vsnprintf(b, 4, "x", a);\n'
                               '    out.print("printf(stdout)"); writer->puts(b);\n'
                               '    // printf("in a comment"); exit(1);\n'
                               "    /* std::cout << 1;\n       abort(); */\n"
                               "    char q = '\"'; int n = 1'000; std::atexit(g); at_exit = 1;\n"
                               '    auto raw = R"x(puts("raw") exit(2))x";\n'
                               "}\n",
    "archive/archive.h": '#include "runtime/buffers.h"\n',
    "archive/archive.cpp": '#include "archive.h"\n',
    "coff/short_import.h": '#include "runtime/reader_sink.h"\n',
    "coff/short_import.cpp": '#include "coff/short_import.h"\n',
    "elf/elf_context.h": '#include "runtime/buffers.h"\n',
    "elf/elf_symbols.h": '#include "elf/elf_context.h"\n',
    "elfdump/dump_versions.h": '#include "elf/elf_context.h"\n',
    "elfdump/dump_versions.cpp": '#include "dump_versions.h"\n#include "runtime/output_writer.h"\n',
    "idt/import_registry.h": '#include "runtime/reader_sink.h"\n',
    "idt/import_registry.cpp": '#include "idt/import_registry.h"\n',
    "macho/macho_image.h": '#include "runtime/buffers.h"\n',
    "macho/macho_image.cpp": '#include "macho_image.h"\n',
}


def code(snippet):
    """A file of src/elf whose line 2 is snippet."""
    return {"elf/elf_symbols.cpp": "void f() {\n    %s\n}\n" % snippet}


# A header of each room of the clean tree, and a file of each room to plant
# a breach in (one the runtime's layer table knows, for the runtime).
HEADER = {"driver": "driver/run.h", "archive": "archive/archive.h", "coff": "coff/short_import.h",
          "elf": "elf/elf_context.h", "idt": "idt/import_registry.h",
          "elfdump": "elfdump/dump_versions.h", "macho": "macho/macho_image.h"}
PLANTED = {"archive": "archive/members.cpp", "coff": "coff/long_import.cpp",
           "elf": "elf/elf_sections.cpp", "idt": "idt/idt_writer.cpp",
           "elfdump": "elfdump/dump_prelink.cpp", "runtime": "runtime/files.cpp",
           "macho": "macho/macho_headers.cpp"}
READERS = ["archive", "coff", "elf", "idt"]


def room_includes(room, other, rule):
    """A file of room whose line 2 includes a header of other."""
    text = '#include "runtime/buffers.h"\n#include "%s"\n' % HEADER[other]
    return ("%s including %s" % (room, other), {PLANTED[room]: text},
            ["src/%s:2: %s" % (PLANTED[room], rule)])


ROOM_BREACHES = [
    room_includes(room, other, "driver-on-top" if other == "driver" else "room-below-driver")
    for room in READERS for other in READERS + ["elfdump", "driver"] if other != room
] + [
    room_includes("elfdump", "coff", "elfdump-above-elf"),
    room_includes("elfdump", "driver", "driver-on-top"),
    room_includes("runtime", "elf", "runtime-layers"),
    room_includes("macho", "coff", "reader-room"),
    room_includes("coff", "macho", "room-below-driver"),
]

# (what, files added to or replaced in the clean tree, "path:line: rule" reported)
BREACHES = ROOM_BREACHES + [
    ("a file directly in src/", {"quillex.cpp": '#include "runtime/buffers.h"\n'},
     ["src/quillex.cpp:1: no-room"]),
    ("a runtime layer including a higher one",
     {"runtime/buffers.cpp": '#include "runtime/buffers.h"\n#include "runtime/format.h"\n'},
     ["src/runtime/buffers.cpp:2: runtime-layers"]),
    ("a runtime module not in the layer table",
     {"runtime/messages.cpp": '#include "runtime/buffers.h"\n'},
     ["src/runtime/messages.cpp:1: runtime-layers"]),
    ("one report for a loop of three modules with a shortcut",
     {"coff/a.h": '#include "coff/b.h"\n', "coff/b.h": '#include "coff/c.h"\n',
      "coff/c.cpp": '#include "coff/c.h"\n#include "coff/a.h"\n',
      "coff/b.cpp": '#include "coff/b.h"\n#include "coff/a.h"\n'},
     ["src/coff/a.h:1: include-loop"]),
    ("a loop through a .cpp file",
     {"elf/elf_context.cpp": '#include "elf/elf_context.h"\n#include "elf/elf_symbols.h"\n'},
     ["src/elf/elf_context.cpp:2: include-loop"]),
    ("printf", code('printf("x");'), ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("std::puts", code('std::puts("x");'), ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("putchar", code("putchar('x');"), ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("fprintf to stdout", code('std::fprintf(stdout, "x");'),
     ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("fwrite to stdout", code("fwrite(p, 1, n, stdout);"),
     ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("std::cout", code("std::cout << 1;"), ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("stdout handed on", code("FILE* out = stdout;"), ["src/elf/elf_symbols.cpp:2: stdout-write"]),
    ("exit", code("exit(1);"), ["src/elf/elf_symbols.cpp:2: process-exit"]),
    ("std::exit", code("std::exit(1);"), ["src/elf/elf_symbols.cpp:2: process-exit"]),
    ("_Exit", code("std::_Exit(1);"), ["src/elf/elf_symbols.cpp:2: process-exit"]),
    ("quick_exit", code("quick_exit(1);"), ["src/elf/elf_symbols.cpp:2: process-exit"]),
    ("abort", code("std::abort();"), ["src/elf/elf_symbols.cpp:2: process-exit"]),
    ("std::terminate", code("std::terminate();"), ["src/elf/elf_symbols.cpp:2: process-exit"]),
    ("exit in the driver beside main",
     {"driver/run.cpp": '#include "driver/run.h"\nint run(int, char**) { exit(0); }\n'},
     ["src/driver/run.cpp:2: process-exit"]),
    ("stdout in the runtime beside the writer",
     {"runtime/reader_sink.cpp": '#include "runtime/output_writer.h"\n'
                                 "void f(const char* t) { std::fputs(t, stdout); }\n"},
     ["src/runtime/reader_sink.cpp:2: stdout-write"]),
]


def run_check(files):
    """Writes the tree under a temporary src/ and runs the script on it:
    (exit status, output lines)."""
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "src")
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root],
                              capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def where(line):
    """"path:line: rule" of a reported breach, without its detail."""
    path, number, rule, _ = line.split(":", 3)
    return "%s:%s:%s" % (path, number, rule)


class CheckLayers(unittest.TestCase):
    def test_a_clean_tree_passes_silently(self):
        self.assertEqual(run_check(CLEAN), (0, []))

    def test_each_breach_is_reported_where_it_is(self):
        for what, files, expected in BREACHES:
            with self.subTest(what):
                status, lines = run_check({**CLEAN, **files})
                self.assertEqual(status, 1)
                self.assertEqual([where(line) for line in lines], expected)


if __name__ == "__main__":
    unittest.main()
