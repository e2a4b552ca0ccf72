#!/usr/bin/env python3
"""Prints the benchmark table from the facts that run.sh collected.

  report.py ROWS.tsv

ROWS.tsv is tab-separated; its first line names the fields. Each further
line is one comparison of quillex with one peer on one input:
  input, path       the input's name and archive
  tmpdir            where TMPDIR pointed (disk or tmpfs)
  peer, goal        the peer's name, the highest quillex / peer ratio accepted
  json              hyperfine's export, holding both commands
  rss_kib           quillex's peak RSS from /usr/bin/time -v
  idt_bytes         bytes of the .idt files quillex wrote
  status, entries   quillex's exit status and number of imports written ...
  want_status, want_entries   ... and what they should be
  tmp_left          files left in TMPDIR after the run
  skipped           why the comparison was not run, or "-"; when quillex
                    itself was the reason (it hung), status is not "-"

The memory limit of an input is 2 x its largest member + the registry's
contents + 16 MiB. The registry's contents are taken as the bytes of the
.idt files the run wrote: every stored name and ordinal appears there once.

A comparison where quillex did not do its job (wrong exit status, wrong
number of imports, a different exit status in a timed run) shows FAULT
instead of PASS or MISS: its timing says nothing.
"""
import csv
import hashlib
import json
import sys

MIB = 1024 * 1024
SLACK = 16 * MIB


def ar_members(path):
    """Sizes of the members quillex reads into memory: all but the symbol
    tables, which its member walk skips. The long-name table counts, since
    it is held for the whole walk."""
    sizes = []
    with open(path, "rb") as f:
        if f.read(8) not in (b"!<arch>\n", b"!<bout>\n", b"!<elf_>\n"):
            raise SystemExit("report.py: %s is not an ar archive" % path)
        while True:
            if f.tell() % 2:
                f.seek(1, 1)
            header = f.read(60)
            if len(header) < 60:
                break
            if header[58:60] != b"`\n":
                raise SystemExit("report.py: %s: bad member header at %d" % (path, f.tell() - 60))
            size = int(header[48:58].split()[0] or b"0")
            name = header[:16].split(b"\0")[0].split(b"\n")[0].rstrip()
            if name.endswith(b"/"):
                name = name[:-1]
            if name.startswith(b"#1/"):
                name = f.read(int(name[3:] or b"0"))
                f.seek(-len(name), 1)
            if name and not name.startswith(b"__.SYMDEF"):
                sizes.append(size)
            f.seek(size, 1)
    return sizes


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def size_text(n):
    if n >= MIB:
        return "%.1f MiB" % (n / MIB)
    return "%.1f KiB" % (n / 1024)


def load_results(row):
    with open(row["json"]) as f:
        return {r["command"]: r for r in json.load(f)["results"]}


def faults(row, results):
    """What quillex got wrong in this comparison, as texts."""
    found = []
    if row["status"] != row["want_status"]:
        found.append("quillex exited with status %s, expected %s" % (row["status"], row["want_status"]))
    if row["entries"] != row["want_entries"]:
        found.append("quillex wrote %s imports, expected %s" % (row["entries"], row["want_entries"]))
    # hyperfine ignores failures where quillex is meant to exit 1, which
    # would also hide a crash; the recorded exit codes show one.
    for name, result in results.items():
        want = int(row["want_status"]) if name == "quillex" else 0
        codes = sorted(set(result["exit_codes"]))
        if codes != [want]:
            found.append("%s exited with %s in the timed runs, expected %d" % (
                name, ", ".join(map(str, codes)), want))
    return found


def judge(row, largest, notes):
    """One line of the table; what needs saying goes to notes."""
    cells = [row["input"], row["tmpdir"], row["peer"]]
    where = "%s, TMPDIR %s: " % (row["input"], row["tmpdir"])
    if row["skipped"] != "-":
        notes.append(where + "skipped: " + row["skipped"])
        verdict = "FAULT" if row["status"] != "-" else ""
        return cells + ["skipped", "", "", "<= %s" % row["goal"], verdict, "", "", "", verdict]
    results = load_results(row)
    wrong = faults(row, results)
    notes.extend(where + text for text in wrong)
    if row["tmp_left"] != "0":
        notes.append(where + "files quillex left in TMPDIR: %s" % row["tmp_left"])
    ours, theirs = results["quillex"]["median"], results[row["peer"]]["median"]
    ratio = ours / theirs
    rss = int(row["rss_kib"]) * 1024
    limit = 2 * largest + int(row["idt_bytes"]) + SLACK

    def verdict(ok):
        return "FAULT" if wrong else "PASS" if ok else "MISS"

    return cells + [
        "%.1f ms" % (ours * 1000), "%.1f ms" % (theirs * 1000), "%.3f" % ratio,
        "<= %s" % row["goal"], verdict(ratio <= float(row["goal"])),
        size_text(rss), size_text(largest), size_text(limit), verdict(rss <= limit),
    ]


def print_table(lines):
    heads = ["input", "TMPDIR", "peer", "quillex", "peer", "ratio", "goal", "time",
             "peak RSS", "largest member", "memory limit", "memory"]
    widths = [max(len(r[i]) for r in [heads] + lines) for i in range(len(heads))]
    for r in [heads] + lines:
        cells = [c.ljust(w) if i < 3 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))]
        print("  ".join(cells).rstrip())


def describe_inputs(rows):
    """Prints one line per input and returns its largest member by path."""
    largest = {}
    print("inputs:")
    for row in rows:
        if row["path"] in largest:
            continue
        sizes = ar_members(row["path"])
        largest[row["path"]] = max(sizes, default=0)
        with open(row["path"], "rb") as f:
            total = f.seek(0, 2)
        print("  %-6s %s: %s, %d members, largest %s, sha256 %s" % (
            row["input"], row["path"], size_text(total), len(sizes),
            size_text(largest[row["path"]]), sha256(row["path"])[:16]))
    print()
    return largest


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    with open(argv[1], newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    largest = describe_inputs(rows)
    notes = []
    print_table([judge(row, largest[row["path"]], notes) for row in rows])
    unique = list(dict.fromkeys(notes))
    if unique:
        print("\nnotes:")
        print("\n".join("  " + n for n in unique))


if __name__ == "__main__":
    main(sys.argv)
