#!/usr/bin/env python3
"""Prints the benchmark table from what measure.py wrote.

  report.py [--digests FILE] RESULT.json...

One JSON file per input and TMPDIR, in the order the table shows them.
Each row compares quillex with one peer on one input:
  quillex, peer   the medians of their runs in that peer's pairs
  ratio           the median of the per-pair ratios quillex / peer: the
                  judged figure, since both sides of a pair ran within
                  moments of each other
  q1-q3           the middle half of those ratios: how noisy they were
  floor           the same figure against `cat ARCHIVE`, from its own pairs;
                  where the floor has a goal, it also has a row of its own
  peak RSS        from quillex's check run, against 1.5 x the bytes of the
                  .idt files it wrote + 16 MiB

A row where quillex did not do its job (wrong exit status or import count,
output that changed between runs, a crash or a hang) or a peer failed
shows FAULT instead of PASS or MISS: its figures say nothing.
"""
import hashlib
import json
import os
import statistics
import sys

MIB = 1024 * 1024
# The checkout: paths inside it are shown relative to it, so that a report
# reads the same from any machine's copy.
CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SLACK = 16 * MIB
RSS_FACTOR = 1.5


def ar_member_count(path):
    """Members other than the symbol tables and the long-name table."""
    count = 0
    with open(path, "rb") as f:
        if f.read(8) not in (b"!<arch>\n", b"!<thin>\n"):
            return None
        while True:
            if f.tell() % 2:
                f.seek(1, 1)
            header = f.read(60)
            if len(header) < 60 or header[58:60] != b"`\n":
                break
            name = header[:16].rstrip()
            if name not in (b"/", b"//", b"/SYM64/", b"__.SYMDEF"):
                count += 1
            f.seek(int(header[48:58].split()[0] or b"0"), 1)
    return count


def shown(path):
    """A path inside the checkout relative to it; any other as it is."""
    relative = os.path.relpath(os.path.realpath(path), os.path.realpath(CHECKOUT))
    return path if relative == os.pardir or relative.startswith(os.pardir + os.sep) else relative


def without_checkout(text):
    """A text with the checkout's paths relative to it."""
    return text.replace(CHECKOUT + os.sep, "")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def size_text(n):
    if n >= MIB:
        return "%.1f MiB" % (n / MIB)
    if n >= 1024:
        return "%.1f KiB" % (n / 1024)
    return "%d B" % n


def ms_text(seconds):
    ms = seconds * 1000
    return "%.1f ms" % ms if ms >= 10 else "%.2f ms" % ms


def ratios(series):
    return [q / p for q, p in zip(series["quillex"], series["peer"])]


def spread(values):
    """The first and third quartiles; one value is its own spread."""
    if len(values) < 2:
        return values[0], values[0]
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q3


def faults(result):
    """What went wrong in a measurement, as texts."""
    check, found = result["check"], []
    if check["status"] != result["want_status"]:
        found.append("quillex exited with status %s, expected %s" % (check["status"], result["want_status"]))
    if result["want_entries"] != "-" and check["entries"] != int(result["want_entries"]):
        found.append("quillex wrote %s imports, expected %s" % (check["entries"], result["want_entries"]))
    if result["quillex_codes"] != [result["want_status"]]:
        found.append("quillex exited with %s in the timed runs, expected %s" % (
            ", ".join(map(str, result["quillex_codes"])), result["want_status"]))
    if result["changed_output"]:
        found.append("%d timed quillex runs wrote other .idt bytes than the check run" % result["changed_output"])
    for series in result["series"]:
        if series["peer_codes"] != [0]:
            killed = " (-9: killed when its time ran out)" if -9 in series["peer_codes"] else ""
            found.append("%s exited with %s%s" % (
                series["name"], ", ".join(map(str, series["peer_codes"])), killed))
    return found


def memory_cells(check, wrong):
    rss = check["rss_kib"] * 1024
    limit = RSS_FACTOR * check["idt_bytes"] + SLACK
    verdict = "FAULT" if wrong else "PASS" if rss <= limit else "MISS"
    return [size_text(rss), size_text(limit), verdict]


def time_cells(series, wrong, where, notes):
    values = ratios(series)
    ratio = statistics.median(values)
    q1, q3 = spread(values)
    goal = series["goal"]
    if goal == "-":
        verdict = "FAULT" if wrong else ""
    else:
        verdict = "FAULT" if wrong else "PASS" if ratio <= float(goal) else "MISS"
        if not wrong and q1 <= float(goal) <= q3:
            notes.append(where + "%s: the goal %s lies within the middle half of the ratios"
                         " (%.3f-%.3f); run again before believing %s" % (
                             series["name"], goal, q1, q3, verdict))
    return [ms_text(statistics.median(series["quillex"])), ms_text(statistics.median(series["peer"])),
            "%.3f" % ratio, "%.2f-%.2f" % (q1, q3), "<= %s" % goal if goal != "-" else "-", verdict]


def rows_of(result, notes):
    """The table's lines for one measurement; what needs saying goes to notes."""
    head = [result["name"], result["label"]]
    where = "%s, TMPDIR %s: " % (result["name"], result["label"])
    if result["skipped"]:
        notes.append(where + "skipped: " + result["skipped"])
        verdict = "FAULT" if "check" in result else ""
        peers = result["peers"] + ([{"name": "cat", "goal": result["floor_goal"]}]
                                   if result.get("floor_goal", "-") != "-" else [])
        return [head + [p["name"], "skipped", "", "", "", "<= %s" % p["goal"] if p["goal"] != "-" else "-",
                        verdict, "", "", "", verdict] for p in peers]
    wrong = faults(result)
    notes.extend(where + text for text in wrong)
    left = result["check"]["tmp_left"] + result["tmp_left_runs"]
    if left:
        notes.append(where + "files quillex left in TMPDIR: %d" % left)
    if result["check"]["stray"]:
        notes.append(where + "files quillex left beside its .idt files: " + ", ".join(result["check"]["stray"]))
    floor = next(s for s in result["series"] if s["floor"])
    floor_ratio = "%.2f" % statistics.median(ratios(floor))
    memory = memory_cells(result["check"], wrong)
    return [head + [s["name"]] + time_cells(s, wrong, where, notes) + [floor_ratio] + memory
            for s in result["series"] if not s["floor"] or s["goal"] != "-"]


def print_table(lines):
    heads = ["input", "TMPDIR", "peer", "quillex", "peer", "ratio", "q1-q3", "goal", "time",
             "floor", "peak RSS", "memory limit", "memory"]
    widths = [max(len(r[i]) for r in [heads] + lines) for i in range(len(heads))]
    for r in [heads] + lines:
        cells = [c.ljust(w) if i < 3 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))]
        print("  ".join(cells).rstrip())


def describe_set(paths):
    """Several inputs of one run: their count, total size, members (when
    every one is an archive) and the sha256 of their bytes one after the
    other, as `cat` reads them."""
    digest, total, members = hashlib.sha256(), 0, 0
    for path in paths:
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
                total += len(block)
        count = ar_member_count(path)
        members = None if members is None or count is None else members + count
    return "%s and %d more: %s%s, sha256 %s" % (
        shown(paths[0]), len(paths) - 1, size_text(total),
        "" if members is None else ", %d members" % members, digest.hexdigest()[:16])


def describe_inputs(results):
    print("inputs:")
    seen = set()
    for result in results:
        path = result["input"]
        # A skipped input may be missing, or stale from an earlier run.
        if path in seen or "check" not in result:
            continue
        seen.add(path)
        paths = result.get("inputs", [path])
        if len(paths) > 1:
            print("  %-*s %s" % (name_width(results), result["name"], describe_set(paths)))
            continue
        with open(path, "rb") as f:
            total = f.seek(0, 2)
        print("  %-*s %s: %s, %s members, sha256 %s" % (
            name_width(results), result["name"], shown(path), size_text(total), ar_member_count(path), sha256(path)[:16]))
    print()


def name_width(results):
    return max(len(r["name"]) for r in results)


def plural(n, word):
    return "%d %s%s" % (n, word, "" if n == 1 else "s")


def describe_cpus(results):
    names = [r["name"] for r in results]
    cpus = ["%s %s" % (r["name"] if names.count(r["name"]) == 1 else r["name"] + "/" + r["label"], r["cpu"])
            for r in results if r.get("cpu") is not None]
    if cpus:
        print("every run of an input on one CPU, the idlest when it started: " + ", ".join(cpus) + "\n")
    elif any("cpu" in r for r in results):
        print("runs not pinned: every run on whichever CPU the scheduler chose\n")


def print_digests(results, keep):
    """Also writes "NAME TMPDIR DIGEST" lines to keep, for a diff between
    the runs before and after a change."""
    print("\noutput digests (sha256 over the .idt files and quillex's stdout, from the check run):")
    lines = []
    for result in results:
        if "check" not in result or result["check"]["timed_out"]:
            continue
        check = result["check"]
        print("  %-*s %-6s %s  %s, %s, %s of .idt, %s of stdout" % (
            name_width(results), result["name"], result["label"], check["digest"], plural(check["files"], "file"),
            plural(check["entries"], "import"), size_text(check["idt_bytes"]),
            size_text(check["stdout_bytes"])))
        lines.append("%s %s %s\n" % (result["name"], result["label"], check["digest"]))
    if keep:
        with open(keep, "w") as f:
            f.writelines(lines)


def main(argv):
    keep = None
    if len(argv) > 2 and argv[1] == "--digests":
        keep, argv = argv[2], argv[:1] + argv[3:]
    if len(argv) < 2:
        raise SystemExit(__doc__)
    results = []
    for path in argv[1:]:
        with open(path) as f:
            results.append(json.load(f))
    describe_inputs(results)
    describe_cpus(results)
    notes = []
    print_table([row for result in results for row in rows_of(result, notes)])
    print_digests(results, keep)
    unique = list(dict.fromkeys(notes))
    if unique:
        print("\nnotes:")
        print("\n".join("  " + without_checkout(n) for n in unique))


if __name__ == "__main__":
    main(sys.argv)
