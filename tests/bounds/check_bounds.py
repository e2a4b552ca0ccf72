#!/usr/bin/env python3
"""Resource bounds of whole runs over adversarial archives and the fuzzing
regression corpus: peak memory stays within a small multiple of the
archive's size plus a constant, run time grows linearly with the archive's
size, every run ends with status 0 or 1 and leaves TMPDIR empty.

usage: check_bounds.py QUILLEX REGRESSION_DIR"""
import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import adversarial  # noqa: E402

MEMORY_FACTOR = 4              # peak RSS <= factor x archive size + constant
MEMORY_CONSTANT = 48 << 20
SMALL, LARGE = 4, 64           # scales compared for linear growth
TIME_FACTOR = 3.0              # allowed excess over the size ratio
TIME_CONSTANT = 0.5            # seconds, for start-up and timer noise
RUN_TIMEOUT = 120


def run(binary, data):
    """Runs one conversion; returns (status, peak RSS in bytes, CPU seconds)."""
    with tempfile.TemporaryDirectory() as work:
        run_dir, tmp_dir = os.path.join(work, "run"), os.path.join(work, "tmp")
        os.mkdir(run_dir)
        os.mkdir(tmp_dir)
        path = os.path.join(run_dir, "input.lib")
        with open(path, "wb") as f:
            f.write(data)
        env = dict(os.environ, TMPDIR=tmp_dir, TZ="UTC")
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        try:
            proc = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", binary, "input.lib"],
                                  cwd=run_dir, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return -1, -1, float(RUN_TIMEOUT), [], ["timed out after %d s" % RUN_TIMEOUT]
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        lines = proc.stderr.decode(errors="replace").strip().splitlines()
        peak = int(lines[-1]) * 1024 if lines and lines[-1].isdigit() else -1
        status = proc.returncode
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        left = os.listdir(tmp_dir)
        extra = lines[:-1]
    return status, peak, cpu, left, extra


def check_run(name, data, binary, failures):
    status, peak, cpu, left, extra = run(binary, data)
    limit = MEMORY_FACTOR * len(data) + MEMORY_CONSTANT
    print("%-28s %9d bytes  status %d  peak %6.1f MiB  cpu %.3f s"
          % (name, len(data), status, peak / 1048576.0, cpu))
    if status not in (0, 1):
        failures.append("%s: exit status %d" % (name, status))
    if peak < 0 or peak > limit:
        failures.append("%s: peak memory %d above %d" % (name, peak, limit))
    if left:
        failures.append("%s: temporary files left: %s" % (name, left))
    if extra:
        failures.append("%s: standard error: %s" % (name, extra[:3]))
    return cpu


def main():
    binary, regressions = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = []
    for name, make in adversarial.MAKERS.items():
        small = check_run("%s x%d" % (name, SMALL), make(SMALL), binary, failures)
        large = check_run("%s x%d" % (name, LARGE), make(LARGE), binary, failures)
        allowed = TIME_FACTOR * (LARGE / SMALL) * small + TIME_CONSTANT
        if large > allowed:
            failures.append("%s: %.3f s at x%d against %.3f s at x%d: not linear"
                            % (name, large, LARGE, small, SMALL))
    for entry in sorted(os.listdir(regressions)):
        path = os.path.join(regressions, entry)
        if os.path.isfile(path) and not entry.startswith("README"):
            with open(path, "rb") as f:
                check_run("regression " + entry[:16], f.read(), binary, failures)
    for failure in failures:
        print("FAIL " + failure)
    print("bounds: ok" if not failures else "bounds: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
