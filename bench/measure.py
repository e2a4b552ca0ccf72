#!/usr/bin/env python3
"""Measures quillex on one input against its peers and writes what it
found as JSON for report.py.

  measure.py --out FILE --name NAME --input ARCHIVE --label LABEL --tmpdir DIR
             --quillex BIN --work DIR --pairs N [--warmup N] [--patience S]
             [--status S] [--entries N|-] [--cpu idlest|N|any]
             [--options "OPTIONS"] [--more-inputs LISTING] [--floor-goal GOAL]
             [--peer NAME GOAL COMMAND]...
  measure.py --out FILE --name NAME --input ARCHIVE --label LABEL --skip REASON
             [--floor-goal GOAL] [--peer NAME GOAL COMMAND]...

First one check run: quillex under /usr/bin/time -v, for its peak RSS,
exit status, the imports it wrote and a digest of its output. Then the
timed runs, in pairs: quillex, then one peer, again and again (Q P1 Q P2 Q
F Q P1 ...), so that a machine whose speed drifts slows both sides of a
pair alike. The last peer is always the floor, `cat ARCHIVE` (every input,
with --more-inputs). Every run
starts in a new empty folder, with TMPDIR set and stdin, stdout and stderr
on /dev/null. COMMAND is split as a shell would split it, but run without
a shell, so that no peer pays for one. GOAL is the highest quillex / peer
ratio accepted, or "-"; the floor has none unless --floor-goal gives it
one. All runs of one input share one CPU (--cpu).
"""
import argparse
import hashlib
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

TIME = "/usr/bin/time"


class Watchdog:
    """Kills a timed run that outlives its patience. A SIGALRM handler, not
    a thread or a polling loop, so that waiting costs nothing: wait4 is
    interrupted, the handler kills, and Python resumes the wait."""

    def __init__(self):
        self.pid = None
        self.fired = False
        signal.signal(signal.SIGALRM, self._fire)

    def _fire(self, signum, frame):
        if self.pid is not None:
            self.fired = True
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass    # it ended in the moment before

    def arm(self, pid, seconds):
        self.pid, self.fired = pid, False
        signal.setitimer(signal.ITIMER_REAL, seconds)

    def disarm(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        self.pid = None
        return self.fired


class Runner:
    """Runs commands one at a time, each in a new empty folder under work."""

    def __init__(self, work, tmpdir, patience):
        self.work, self.tmpdir, self.patience = work, tmpdir, patience
        self.env = dict(os.environ, TMPDIR=tmpdir)
        self.watchdog = Watchdog()
        self.count = 0
        self.actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]

    def fresh_dir(self):
        self.count += 1
        path = os.path.join(self.work, "run-%06d" % self.count)
        os.mkdir(path)
        return path

    def timed(self, argv):
        """(seconds, exit code, folder it ran in). posix_spawn from here is
        a vfork and an exec, the same small cost for every command."""
        cwd = self.fresh_dir()
        os.chdir(cwd)
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, self.env, file_actions=self.actions)
        self.watchdog.arm(pid, self.patience)
        _, status, _ = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
        killed = self.watchdog.disarm()
        os.chdir(self.work)
        return seconds, -9 if killed else os.waitstatus_to_exitcode(status), cwd

    def finish(self, cwd):
        """Removes what a run left and returns how much it left in TMPDIR.
        The sync writes back what is still dirty now, outside the timing,
        rather than during the next run, which would pay for this one."""
        shutil.rmtree(cwd)
        left = self.tmp_left()
        os.sync()
        return left

    def tmp_left(self):
        """Counts what a run left in TMPDIR, and clears it for the next."""
        names = os.listdir(self.tmpdir)
        for name in names:
            path = os.path.join(self.tmpdir, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)
        return len(names)


def idt_files(folder):
    """In byte order of the names, whatever the locale."""
    return sorted((n for n in os.listdir(folder) if n.endswith(".idt")), key=os.fsencode)


def stray_files(folder):
    """What a run left beside its .idt files, such as a staging file."""
    return sorted(n for n in os.listdir(folder) if not n.endswith(".idt"))


def digest(folder, stdout=None):
    """sha256 over every .idt file, in byte order of names, as NAME NUL
    SIZE NUL BYTES, then, when given, NUL "stdout" NUL and quillex's
    standard output."""
    h = hashlib.sha256()
    for name in idt_files(folder):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        h.update(b"%s\0%d\0" % (os.fsencode(name), len(data)))
        h.update(data)
    if stdout is not None:
        h.update(b"\0stdout\0" + stdout)
    return h.hexdigest()


def count_entries(folder):
    """Every .idt file has one Name= line for the DLL and one per import."""
    lines = 0
    for name in idt_files(folder):
        with open(os.path.join(folder, name), "rb") as f:
            lines += f.read().count(b"Name=")
    return lines - len(idt_files(folder))


def peak_rss_kib(time_file):
    with open(time_file) as f:
        for line in f:
            if "Maximum resident set size (kbytes):" in line:
                return int(line.rsplit(":", 1)[1])
    return None


def check_run(runner, quillex_argv):
    """One untimed run under /usr/bin/time -v: the peak RSS (from time, not
    from here, since a child of this process would report this process's
    RSS as its own) and the output that the digest covers."""
    cwd = runner.fresh_dir()
    time_file = os.path.join(runner.work, "check.time")
    stdout_file = os.path.join(runner.work, "check.stdout")
    timed_out = False
    with open(stdout_file, "wb") as out:
        proc = subprocess.Popen([TIME, "-v", "-o", time_file] + quillex_argv, cwd=cwd,
                                env=runner.env, stdin=subprocess.DEVNULL, stdout=out,
                                start_new_session=True)
        try:
            proc.wait(runner.patience)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            timed_out = True
    with open(stdout_file, "rb") as f:
        stdout = f.read()
    # time exits with the command's status, or 128 + the signal's number.
    check = {
        "timed_out": timed_out, "status": proc.returncode,
        "rss_kib": None if timed_out else peak_rss_kib(time_file),
        "files": len(idt_files(cwd)), "entries": count_entries(cwd),
        "idt_bytes": sum(os.path.getsize(os.path.join(cwd, n)) for n in idt_files(cwd)),
        "digest": digest(cwd, stdout), "idt_digest": digest(cwd),
        "stdout_bytes": len(stdout), "tmp_left": runner.tmp_left(), "stray": stray_files(cwd),
    }
    shutil.rmtree(cwd)
    return check


class Series:
    """The pairs of one peer: quillex's times, the peer's, their codes."""

    def __init__(self, name, goal, argv, floor=False):
        self.name, self.goal, self.argv, self.floor = name, goal, argv, floor
        self.quillex, self.peer, self.codes = [], [], []

    def as_json(self):
        return {"name": self.name, "goal": self.goal, "command": shlex.join(self.argv),
                "floor": self.floor, "quillex": self.quillex, "peer": self.peer,
                "peer_codes": sorted(set(self.codes))}


class Pairs:
    """The timed runs, with what each quillex run is checked for."""

    def __init__(self, runner, quillex_argv, check):
        self.runner, self.argv, self.check = runner, quillex_argv, check
        self.codes, self.changed_output, self.tmp_left = [], 0, 0

    def run_quillex(self):
        seconds, code, cwd = self.runner.timed(self.argv)
        self.codes.append(code)
        # A run that writes other bytes than the check run did is a fault:
        # the speed of wrong output means nothing.
        if code == self.check["status"] and digest(cwd) != self.check["idt_digest"]:
            self.changed_output += 1
        self.tmp_left += self.runner.finish(cwd)
        return seconds

    def run_peer(self, argv):
        seconds, code, cwd = self.runner.timed(argv)
        self.runner.finish(cwd)
        return seconds, code

    def one_pair(self, series, record=True):
        ours = self.run_quillex()
        theirs, code = self.run_peer(series.argv)
        if record:
            series.quillex.append(ours)
            series.peer.append(theirs)
            series.codes.append(code)

    def rounds(self, all_series, warmup, pairs):
        """Warm-up rounds fill the page cache and are thrown away."""
        for _ in range(warmup):
            for series in all_series:
                self.one_pair(series, record=False)
        for _ in range(pairs):
            for series in all_series:
                self.one_pair(series)


def idle_times():
    """Idle and iowait ticks per CPU, from /proc/stat."""
    times = {}
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0].startswith("cpu") and fields[0][3:].isdigit():
                times[int(fields[0][3:])] = int(fields[4]) + int(fields[5])
    return times


def pin(choice):
    """Pins this process, and so every run it starts, to one CPU: "idlest"
    (the allowed CPU idle longest over a quarter second), a number, or
    "any" for no pinning. The CPUs of a shared machine differ in speed
    from moment to moment, and a pair whose halves ran on different ones
    gives a ratio that says more about the CPUs than about the programs.
    Returns the CPU, or None."""
    if choice == "any":
        return None
    allowed = sorted(os.sched_getaffinity(0))
    if choice == "idlest":
        before = idle_times()
        time.sleep(0.25)
        after = idle_times()
        cpu = max(allowed, key=lambda c: after.get(c, 0) - before.get(c, 0))
    else:
        cpu = int(choice)
    os.sched_setaffinity(0, {cpu})
    return cpu


def resolve(argv):
    """The program's full path, looked up once, so that no run pays for a
    PATH search."""
    path = shutil.which(argv[0])
    if path is None:
        sys.exit("measure.py: no program %s" % argv[0])
    return [path] + argv[1:]


def parse(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name in ("--out", "--name", "--input", "--label"):
        p.add_argument(name, required=True)
    p.add_argument("--tmpdir")
    p.add_argument("--quillex")
    p.add_argument("--work")
    p.add_argument("--pairs", type=int, default=15)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--patience", type=float, default=120)
    p.add_argument("--status", type=int, default=0)
    p.add_argument("--entries", default="-")
    p.add_argument("--peer", nargs=3, action="append", default=[],
                   metavar=("NAME", "GOAL", "COMMAND"))
    p.add_argument("--cpu", default="idlest")
    # Options put before the input, and a file naming further inputs, one a
    # line, put after it: quillex converts them all in one run.
    p.add_argument("--options", default="")
    p.add_argument("--more-inputs")
    p.add_argument("--floor-goal", default="-")
    p.add_argument("--skip")
    args = p.parse_args(argv)
    if not args.skip and not (args.tmpdir and args.quillex and args.work):
        p.error("--tmpdir, --quillex and --work are needed unless --skip is given")
    return args


def more_inputs(listing):
    if not listing:
        return []
    with open(listing) as f:
        return [os.path.abspath(line.rstrip("\n")) for line in f if line.strip()]


def measure(args, result):
    os.makedirs(args.work)
    result["cpu"] = pin(args.cpu)
    runner = Runner(os.path.abspath(args.work), os.path.abspath(args.tmpdir), args.patience)
    runner.tmp_left()
    inputs = result["inputs"] = [os.path.abspath(args.input)] + more_inputs(args.more_inputs)
    quillex_argv = [os.path.abspath(args.quillex)] + shlex.split(args.options) + inputs
    check = result["check"] = check_run(runner, quillex_argv)
    if check["timed_out"] or check["rss_kib"] is None:
        result["skipped"] = "quillex's check run %s" % (
            "ran longer than %g s" % args.patience if check["timed_out"]
            else "gave no peak RSS (status %s)" % check["status"])
        return
    all_series = [Series(name, goal, resolve(shlex.split(command))) for name, goal, command in args.peer]
    all_series.append(Series("cat", args.floor_goal, resolve(["cat"] + inputs), floor=True))
    pairs = Pairs(runner, quillex_argv, check)
    pairs.rounds(all_series, args.warmup, args.pairs)
    result.update(series=[s.as_json() for s in all_series], quillex_codes=sorted(set(pairs.codes)),
                  changed_output=pairs.changed_output, tmp_left_runs=pairs.tmp_left)


def main(argv):
    args = parse(argv)
    # The runs change the working folder; every path is fixed before them.
    out = os.path.abspath(args.out)
    result = {"name": args.name, "input": os.path.abspath(args.input), "label": args.label,
              "tmpdir": args.tmpdir, "pairs": args.pairs, "warmup": args.warmup,
              "want_status": args.status, "want_entries": args.entries, "skipped": args.skip,
              "floor_goal": args.floor_goal,
              "peers": [{"name": n, "goal": g, "command": c} for n, g, c in args.peer]}
    if not args.skip:
        measure(args, result)
    with open(out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
