#!/usr/bin/env python3
"""quillex on a bad day: output names taken by links, FIFOs and directories,
read-only directories, file-size, descriptor and memory limits, signals in
the middle of a write, two runs in one directory, unusable temporary
directories and broken standard streams. Every run starts in a fresh scratch
directory with TZ=UTC and an empty TMPDIR of its own; exit status, standard
output, standard error and the files left are checked case by case.

usage: check_environment.py QUILLEX [--sanitized]
  --sanitized: the binary has the sanitizers, which cannot run under an
               address-space or descriptor limit: those cases are skipped"""
import collections
import functools
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the source tree stays as checked out
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import libraries as lib  # noqa: E402

NOBODY = 65534
AS_ROOT = os.geteuid() == 0
TRAILER = b";------------------EOF------------------\r\n"
SPARSE_SIZE = 300 << 30
PEAK_LIMIT_KIB = 32 * 1024

Result = collections.namedtuple("Result", "status signal stdout stderr peak_kib seconds timed_out")
Reference = collections.namedtuple("Reference", "result files")


class Setup:
    binary = None        # the binary under test
    shared_binary = None  # a copy that the unprivileged user can execute
    root = None
    sanitized = False
    notes = []            # said about the current case without failing it


# ---------------------------------------------------------------------------
# Scratch directories and runs


class Work:
    """One case's scratch: run/ is the current directory, tmp/ the TMPDIR,
    log/ holds the captured streams, so that run/ has only what the run
    left. An unprivileged work is owned by the user that runs it."""

    def __init__(self, unprivileged=False):
        self.base = tempfile.mkdtemp(prefix="case", dir=Setup.root)
        os.chmod(self.base, 0o755)
        self.cwd, self.tmp, self.log = (os.path.join(self.base, d) for d in ("run", "tmp", "log"))
        for d in (self.cwd, self.tmp, self.log):
            os.mkdir(d)
        self.unprivileged = unprivileged and AS_ROOT
        if self.unprivileged:
            for d in (self.cwd, self.tmp):
                os.chown(d, NOBODY, NOBODY)
        self.runs = 0

    def put(self, name, data, where=None):
        with open(os.path.join(where or self.cwd, name), "wb") as f:
            f.write(data)

    def path(self, *parts):
        return os.path.join(self.base, *parts)


def start(work, args, tmpdir=None, limits=(), umask=None, close=(), stdout=None, measure=False):
    """Starts the binary in work.cwd; close names descriptors closed before
    the exec, limits are (resource, value) pairs. measure runs it under
    /usr/bin/time: a child forked from this process would count this
    process's pages in its own peak."""
    def prepare():
        # A test runner started in the background may pass SIGINT on as
        # ignored; the runs must see it as a user's interrupt.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        for which, value in limits:
            resource.setrlimit(which, (value, value))
        if umask is not None:
            os.umask(umask)
        for fd in close:
            os.close(fd)

    work.runs += 1
    logs = [os.path.join(work.log, "%s%d" % (kind, work.runs)) for kind in ("out", "err", "peak")]
    command = [Setup.binary] + list(args)
    if work.unprivileged:
        command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                   Setup.shared_binary] + list(args)
    if measure:
        command = ["/usr/bin/time", "-q", "-f", "%M", "-o", logs[2]] + command
    env = dict(os.environ, TZ="UTC", TMPDIR=tmpdir or work.tmp)
    with open(logs[0], "wb") as out, open(logs[1], "wb") as err:
        proc = subprocess.Popen(command, cwd=work.cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=stdout or out, stderr=err, preexec_fn=prepare)
    proc.started = time.monotonic()
    proc.logs = logs
    return proc


def read_log(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def finish(proc, timeout=20):
    """Waits for the run (killing it after timeout seconds) and collects its
    status, streams and, when measured, peak memory."""
    timed_out = False
    while True:
        pid, status, _ = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() - proc.started > timeout and not timed_out:
            os.kill(proc.pid, signal.SIGKILL)
            timed_out = True
        time.sleep(0.002)
    seconds = time.monotonic() - proc.started
    proc.returncode = os.waitstatus_to_exitcode(status)
    out, err, peak = (read_log(path) for path in proc.logs)
    killed = os.WTERMSIG(status) if os.WIFSIGNALED(status) else None
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else None
    return Result(code, killed, out, err, int(peak) if peak.strip().isdigit() else None, seconds,
                  timed_out)


def run(work, args, timeout=20, **options):
    return finish(start(work, args, **options), timeout)


# ---------------------------------------------------------------------------
# What a run left


def left(directory, inputs=()):
    """Regular files by name with their bytes; anything else as its kind."""
    found = {}
    for name in sorted(set(os.listdir(directory)) - set(inputs)):
        info = os.lstat(os.path.join(directory, name))
        if stat.S_ISREG(info.st_mode):
            with open(os.path.join(directory, name), "rb") as f:
                found[name] = f.read()
        else:
            found[name] = "<%s>" % stat.filemode(info.st_mode)[0]
    return found


def outputs(work, inputs):
    return left(work.cwd, inputs)


_references = {}


def reference(data):
    """The output of a plain run of data: what every hostile run of the same
    library is compared with."""
    if data not in _references:
        work = Work()
        work.put("ref.lib", data)
        result = run(work, ["ref.lib"], timeout=60)
        files = outputs(work, {"ref.lib"})
        if result.status != 0 or not files:
            raise RuntimeError("plain run: status %s, %d files" % (result.status, len(files)))
        _references[data] = Reference(result, files)
    return _references[data]


# ---------------------------------------------------------------------------
# Checks: each returns a list of problems


def beyond_sanitizers(limits):
    """The sanitizers need address space for their shadow memory and
    descriptors for their own checks (a pipe probes memory): under such
    limits they fail before the program does."""
    sensitive = {resource.RLIMIT_AS, resource.RLIMIT_NOFILE}
    return Setup.sanitized and any(which in sensitive for which, _ in limits)


def expect(result, status, stdout=None, stdout_end=None, stderr_lines=0):
    problems = []
    if result.timed_out:
        problems.append("still running after %.0f s" % result.seconds)
    elif result.signal is not None:
        problems.append("killed by signal %d" % result.signal)
    elif status is not None and result.status != status:
        problems.append("exit status %s, expected %d" % (result.status, status))
    if stdout is not None and result.stdout != stdout:
        problems.append("stdout %r, expected %r" % (result.stdout[-200:], stdout[-200:]))
    if stdout_end is not None and not result.stdout.endswith(stdout_end):
        problems.append("stdout ends %r, expected %r" % (result.stdout[-200:], stdout_end))
    if len(result.stderr.splitlines()) > stderr_lines:
        problems.append("stderr %r" % result.stderr[:300])
    return problems


def same_files(actual, expected, whole_subset=False):
    """actual must equal expected, or with whole_subset be some of its files."""
    problems = []
    for name in sorted(set(actual) | set(expected)):
        if name not in expected:
            problems.append("unexpected %s" % name)
        elif name not in actual:
            if not whole_subset:
                problems.append("%s missing" % name)
        elif actual[name] != expected[name]:
            what = actual[name] if isinstance(actual[name], str) else "%d bytes" % len(actual[name])
            problems.append("%s differs (%s)" % (name, what))
    return problems


def no_temporaries(work):
    problems = ["left %s" % n for n in os.listdir(work.cwd) if n.startswith("zud")]
    return problems + ["left %s in TMPDIR" % n for n in os.listdir(work.tmp)]


# ---------------------------------------------------------------------------
# Output names already taken: the run replaces the name, never what it
# points at, and never blocks on it.

TAKEN = [
    # case, DLL, what holds the name, the file outside run/ it reaches
    ("symlink to a file outside", "k", "symlink", "victim"),
    ("dangling symlink", "k2", "dangling", "outside"),
    ("hard link to a file outside", "k", "hardlink", "other"),
    ("fifo", "k", "fifo", None),
]


def check_taken(dll, holder, outside):
    data = lib.imports({dll + ".dll": 3})
    ref = reference(data)
    work = Work()
    work.put("in.lib", data)
    name = os.path.join(work.cwd, dll + ".idt")
    target = work.path(outside) if outside else None
    if holder in ("symlink", "hardlink"):
        work.put(outside, b"keep me\n", work.base)
    if holder in ("symlink", "dangling"):
        os.symlink("../" + outside, name)
    elif holder == "hardlink":
        os.link(target, name)
    else:
        os.mkfifo(name)
    problems = expect(run(work, ["in.lib"], timeout=5), 0, stdout=ref.result.stdout)
    problems += same_files(outputs(work, {"in.lib"}), ref.files)
    if holder == "dangling" and os.path.lexists(target):
        problems.append("created %s" % outside)
    elif holder in ("symlink", "hardlink") and left(work.base).get(outside) != b"keep me\n":
        problems.append("changed %s" % outside)
    return problems + no_temporaries(work)


# ---------------------------------------------------------------------------
# Names that cannot be created: the first such file ends the run.

REFUSED = [
    # case, DLLs in archive order, what is in the way, the file named
    ("directory named like the output", ["k.dll"], "directory", "k.idt"),
    ("read-only current directory", ["a.dll", "b.dll"], "read-only", "a.idt"),
]


def check_refused(dlls, obstacle, name):
    work = Work(unprivileged=obstacle == "read-only")
    work.put("in.lib", lib.imports({dll: 2 for dll in dlls}))
    if obstacle == "directory":
        os.mkdir(os.path.join(work.cwd, name))
    else:
        os.chmod(work.cwd, 0o555)
    before = left(work.cwd)
    error = b"Error: Could not open output file %s\n\n" % name.encode()
    problems = expect(run(work, ["in.lib"]), 1, stdout_end=error)
    # The option form says why, in the system's words.
    why = b"%s is a directory" % name.encode() if obstacle == "directory" else \
        b"cannot create %s: Permission denied" % name.encode()
    option = run(work, ["-q", "in.lib"])
    problems += expect(option, 1, stdout=b"", stderr_lines=1)
    if option.stderr != b"quillex: in.lib: " + why + b"\n":
        problems.append("option form's stderr %r" % option.stderr[:300])
    return problems + same_files(left(work.cwd), before) + no_temporaries(work)


# ---------------------------------------------------------------------------
# A file-size limit: the file that does not fit is reported and leaves
# the old one, or none; those before it are whole.

FILE_SIZE_LIMIT = 8192
FILE_SIZE = [
    # case, whether a good big.idt is there before
    ("file-size limit keeps the old file", True),
    ("file-size limit leaves no cut file", False),
]


def check_file_size(old_present):
    data = lib.imports({"a.dll": 3, "big.dll": 2000})
    ref = reference(data)
    if len(ref.files["big.idt"]) <= FILE_SIZE_LIMIT or len(ref.files["a.idt"]) > FILE_SIZE_LIMIT:
        raise RuntimeError("the library does not straddle the limit")
    work = Work()
    work.put("in.lib", data)
    expected = {"a.idt": ref.files["a.idt"]}
    if old_present:
        expected["big.idt"] = reference(lib.imports({"big.dll": 5}, prefix="old")).files["big.idt"]
        work.put("big.idt", expected["big.idt"])
    result = run(work, ["in.lib"], limits=[(resource.RLIMIT_FSIZE, FILE_SIZE_LIMIT)])
    problems = expect(result, 1,
                      stdout_end=b"Error: Could not write output file big.idt: File too large\n\n")
    problems += same_files(outputs(work, {"in.lib"}), expected)
    # The option form says the same, and whose file it was.
    option = run(work, ["-q", "in.lib"], limits=[(resource.RLIMIT_FSIZE, FILE_SIZE_LIMIT)])
    problems += expect(option, 1, stdout=b"", stderr_lines=1)
    if option.stderr != b"quillex: in.lib: cannot write big.idt: File too large\n":
        problems.append("option form's stderr %r" % option.stderr[:300])
    return problems + same_files(outputs(work, {"in.lib"}), expected) + no_temporaries(work)


# ---------------------------------------------------------------------------
# New files get the mode a plain create gives.

UMASKS = [
    # case, umask, mode of a new .idt
    ("umask 027", 0o027, 0o640),
    ("umask 002", 0o002, 0o664),
]


def check_umask(umask, mode):
    data = lib.imports({"u.dll": 2})
    work = Work()
    work.put("in.lib", data)
    problems = expect(run(work, ["in.lib"], umask=umask), 0)
    problems += same_files(outputs(work, {"in.lib"}), reference(data).files)
    if not problems:
        got = stat.S_IMODE(os.stat(os.path.join(work.cwd, "u.idt")).st_mode)
        if got != mode:
            problems.append("mode %04o, expected %04o" % (got, mode))
    return problems


# ---------------------------------------------------------------------------
# A run stopped while it writes megabytes leaves whole files: the new
# ones or the old one, never a cut one or a staging file. The writes take a
# few milliseconds of the run, so the signal is timed by watching the run's
# descriptors for an output file in the current directory.

KILLED = [("SIG%s %s" % (sig.name[3:], moment), sig, nth, pause)
          for sig in (signal.SIGINT, signal.SIGKILL)
          for moment, nth, pause in (("halfway through reading", 0, 0.5),
                                     ("as the first output opens", 1, 0),
                                     ("1 ms into the first output", 1, 0.001),
                                     ("as the second output opens", 2, 0))]


def open_outputs(pid, cwd, inputs):
    """Files in cwd, other than the inputs, that the run holds open."""
    found = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            if target.startswith(cwd + "/") and os.path.basename(target) not in inputs:
                found.add((fd, target))
    except OSError:  # the run ended or closed the descriptor meanwhile
        pass
    return found


def wait_for_output(proc, cwd, inputs, nth, patience):
    """True once the run has opened its nth output; False if it did not
    within patience seconds (a fast machine can finish a write unseen).
    Opens are counted, not names: two outputs may pass through one name."""
    held, opened = set(), 0
    while time.monotonic() - proc.started < patience:
        now = open_outputs(proc.pid, cwd, inputs)
        opened += len(now - held)
        held = now
        if opened >= nth:
            return True
    return False


@functools.lru_cache(maxsize=None)
def big_library():
    return lib.imports({"big1.dll": 65535, "big2.dll": 65535}, width=60)


def check_killed(sig, nth, pause):
    data = big_library()
    ref = reference(data)
    old = reference(lib.imports({"big1.dll": 4}, prefix="old")).files["big1.idt"]
    work = Work()
    work.put("in.lib", data)
    work.put("big1.idt", old)
    proc = start(work, ["in.lib"])
    caught = True
    if nth:
        caught = wait_for_output(proc, work.cwd, {"in.lib"}, nth, 3 * ref.result.seconds)
        time.sleep(pause)
    else:
        time.sleep(pause * ref.result.seconds)
    os.kill(proc.pid, sig)  # Popen.send_signal would reap the run for itself
    result = finish(proc)
    problems = ["still running"] if result.timed_out else []
    found = outputs(work, {"in.lib"})
    if "big1.idt" not in found:
        problems.append("big1.idt lost")
    for name, content in found.items():
        if content != ref.files.get(name) and not (name == "big1.idt" and content == old):
            whole = isinstance(content, bytes) and content.endswith(TRAILER)
            problems.append("%s: %s" % (name, "not the new or old file" if whole else "cut"))
    if not caught:
        Setup.notes.append("the output was never seen open: the signal came after the writes")
    return problems + no_temporaries(work)


# ---------------------------------------------------------------------------
# Two runs at once in one directory, writing the same names from two
# libraries: each file is one run's whole output.

ROUNDS = [("two runs at once, round %d" % n,) for n in range(1, 5)]
SHARED_NAMES = {"c%d.dll" % n: 5000 for n in range(1, 9)}


def check_concurrent():
    first, second = lib.imports(SHARED_NAMES, prefix="a"), lib.imports(SHARED_NAMES, prefix="b",
                                                                        width=30)
    expected = [reference(first), reference(second)]
    work = Work()
    work.put("a.lib", first)
    work.put("b.lib", second)
    other_tmp = work.path("tmp2")
    os.mkdir(other_tmp)
    procs = [start(work, ["a.lib"]), start(work, ["b.lib"], tmpdir=other_tmp)]
    problems = []
    for proc, ref in zip(procs, expected):
        problems += expect(finish(proc), 0, stdout=ref.result.stdout)
    found = outputs(work, {"a.lib", "b.lib"})
    if set(found) != set(expected[0].files):
        problems.append("files %s" % sorted(found))
    for name, content in found.items():
        if all(content != ref.files.get(name) for ref in expected):
            problems.append("%s is neither run's output" % name)
    if os.listdir(other_tmp):
        problems.append("left %s in the second TMPDIR" % os.listdir(other_tmp))
    return problems + no_temporaries(work)


# ---------------------------------------------------------------------------
# ELF members are read from memory: a TMPDIR in which no file can be
# made changes nothing, for them as for short imports. Nothing lands
# beside TMPDIR either.

SHORT_ONLY = lib.imports({"plain.dll": 3})
TEMPORARY = [
    # case, library, TMPDIR, limits
    ("ELF members, unwritable TMPDIR", lib.elf_stubs(), "unwritable", ()),
    ("ELF members, 4 descriptors", lib.elf_stubs(), "empty", [(resource.RLIMIT_NOFILE, 4)]),
] + [("ELF members, TMPDIR path of %d characters" % n, lib.elf_stubs(), n, ())
     for n in range(250, 259)] + [
    ("short imports only, unwritable TMPDIR", SHORT_ONLY, "unwritable", ()),
]


def temp_dir_for(work, kind):
    if kind == "unwritable":
        os.chmod(work.tmp, 0o555)
        return work.tmp
    if kind == "empty":
        return work.tmp
    leaf = kind - len(work.base) - 1
    if not 1 <= leaf <= 255:
        raise RuntimeError("scratch path %s too long for a %d-character TMPDIR" % (work.base, kind))
    long_dir = work.path("d" * leaf)
    os.mkdir(long_dir)
    return long_dir


def check_temporary(data, kind, limits):
    if beyond_sanitizers(limits):
        return None
    work = Work(unprivileged=kind == "unwritable")
    work.put("in.lib", data)
    tmpdir = temp_dir_for(work, kind)
    beside = left(os.path.dirname(tmpdir))
    result = run(work, ["in.lib"], tmpdir=tmpdir, limits=limits)
    ref = reference(data)
    problems = expect(result, ref.result.status, stdout=ref.result.stdout)
    problems += same_files(outputs(work, {"in.lib"}), ref.files)
    if os.listdir(tmpdir):
        problems.append("left %s in TMPDIR" % os.listdir(tmpdir))
    return problems + same_files(left(os.path.dirname(tmpdir)), beside) + no_temporaries(work)


# ---------------------------------------------------------------------------
# Memory. An AIX archive made huge by a hole costs nothing to list; the
# sizes and offsets its header claims must not be allocated.

SPARSE = [
    # case, the archive's first bytes
    ("AIX magic and zeros", lib.aix_big_header(0)),
    ("AIX first member deep in the hole", lib.aix_big_header(SPARSE_SIZE - 200)),
    ("AIX member of 300 GiB", lib.aix_big_header(128) + lib.aix_big_member(SPARSE_SIZE, 0)),
    ("AIX member name of 9999 bytes", lib.aix_big_header(128)
     + lib.aix_big_member(10, 0, name_length=9999)),
    ("AIX chain looping back", lib.aix_big_header(128) + lib.aix_chain(128, 20, 128)),
    ("AIX offsets past the end", lib.aix_big_header(10 ** 19, member_table=10 ** 19)),
]


def check_sparse(head):
    work = Work()
    lib.sparse_aix(os.path.join(work.cwd, "huge.a"), head, SPARSE_SIZE)
    result = run(work, ["huge.a"], timeout=10, measure=True)
    problems = expect(result, 1)
    if b"bad_alloc" in result.stdout:
        problems.append("stdout %r" % result.stdout[-200:])
    if result.peak_kib is None or result.peak_kib > PEAK_LIMIT_KIB:
        problems.append("peak RSS %s KiB" % result.peak_kib)
    return problems + same_files(outputs(work, {"huge.a"}), {})


# Imports that cannot be held end the run with the message, not an abort.
# The limit is set just above what the binary needs to start, which the
# loader decides; the names are long enough that the imports can never fit
# in what is left.
MANY = lib.imports({"many.dll": 65535}, width=40)
MEMORY_LIMIT = [
    # case, whether the address space is limited, status, end of stdout
    ("65,535 imports, address space limited", True, 1, b"Error: not enough memory\n"),
    ("65,535 imports, no limit", False, 0, None),
]
MIB = 1 << 20


def startable_limit():
    """The smallest address-space limit, in whole MiB, at which the binary
    starts and says that its library is missing."""
    for mib in range(4, 33):
        result = run(Work(), ["missing.lib"], limits=[(resource.RLIMIT_AS, mib * MIB)])
        if result.status == 1 and result.stdout == b"Error: Can't open file missing.lib\n\n":
            return mib * MIB
    raise RuntimeError("does not start under 32 MiB of address space")


def check_memory_limit(limited, status, stdout_end):
    if limited and beyond_sanitizers([(resource.RLIMIT_AS, 0)]):
        return None
    work = Work()
    work.put("in.lib", MANY)
    limits = [(resource.RLIMIT_AS, startable_limit() + MIB)] if limited else []
    result = run(work, ["in.lib"], limits=limits)
    problems = expect(result, status, stdout_end=stdout_end)
    found = outputs(work, {"in.lib"})
    if limited:
        return problems + same_files(found, {})
    if list(found) != ["many.idt"] or not found["many.idt"].endswith(TRAILER):
        problems.append("files %s" % sorted(found))
    return problems


# ---------------------------------------------------------------------------
# Standard streams: a standard output that cannot be written fails the
# run, with at most one line on standard error; closed descriptors are not
# taken over by the files the run opens.

STREAMS = [
    # case, standard output, descriptors closed, whether all files must be written
    ("stdout on /dev/full", "/dev/full", (), False),
    ("stdout closed", None, (1,), False),
    ("stdin and stdout closed", None, (0, 1), True),
]


def check_streams(target, closed, all_written):
    data = lib.elf_stubs()
    ref = reference(data)
    if not ref.result.stdout:
        raise RuntimeError("the library prints nothing")
    work = Work()
    work.put("in.lib", data)
    with open(target or os.devnull, "wb") as out:
        result = run(work, ["in.lib"], stdout=out if target else None, close=closed)
    problems = expect(result, 1, stderr_lines=1)
    problems += same_files(outputs(work, {"in.lib"}), ref.files, whole_subset=not all_written)
    return problems + no_temporaries(work)


# ---------------------------------------------------------------------------

TABLES = [
    (TAKEN, check_taken), (REFUSED, check_refused), (FILE_SIZE, check_file_size),
    (UMASKS, check_umask), (KILLED, check_killed), (ROUNDS, check_concurrent),
    (TEMPORARY, check_temporary), (SPARSE, check_sparse), (MEMORY_LIMIT, check_memory_limit),
    (STREAMS, check_streams),
]


def run_case(check, row):
    """Prints the case's line; returns True when it passed or was skipped."""
    name, args = row[0], row[1:]
    Setup.notes = []
    began = time.monotonic()
    try:
        problems = check(*args)
    except Exception as error:  # a case that cannot be set up has failed
        problems = ["%s: %s" % (type(error).__name__, error)]
    took = time.monotonic() - began
    if problems is None:
        print("skip %-44s (sanitizers)" % name)
        return True
    print("%s %-44s %5.2f s%s" % ("FAIL" if problems else "ok  ", name, took,
                                   "".join("\n     " + p for p in problems + Setup.notes)))
    return not problems


def main():
    Setup.binary = os.path.abspath(sys.argv[1])
    Setup.sanitized = "--sanitized" in sys.argv[2:]
    # The unprivileged user must reach the scratch and the binary; /tmp is
    # open to all, the build tree may not be.
    with tempfile.TemporaryDirectory(prefix="quillex-env", dir="/tmp" if AS_ROOT else None) as root:
        os.chmod(root, 0o755)
        Setup.root = root
        Setup.shared_binary = os.path.join(root, "quillex")
        shutil.copy2(Setup.binary, Setup.shared_binary)
        results = [run_case(check, row) for table, check in TABLES for row in table]
        for dirpath, dirnames, _ in os.walk(root):
            for d in dirnames:
                os.chmod(os.path.join(dirpath, d), 0o755)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
