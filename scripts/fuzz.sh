#!/bin/bash
# Coverage-guided fuzzing of a whole conversion (libFuzzer, clang-14, ASan and
# UBSan). Builds build-fuzz, seeds it from the test fixtures, runs for the
# given time with the given number of parallel jobs and reports executions,
# coverage, corpus size and findings. Exits 1 when anything was found.
#
#   scripts/fuzz.sh [seconds=600] [jobs=nproc]
# Findings land in build-fuzz/findings/; once fixed, each belongs in
# tests/fuzz/regressions/, which the test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-$(nproc)}
root=$PWD
scripts/install-deps.sh fuzz

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DQUILLEX_FUZZ=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target quillex_fuzz > /dev/null

work=$root/build-fuzz
mkdir -p "$work/corpus" "$work/findings"
python3 tests/fuzz/make-seeds.py "$work/seeds" > /dev/null
log=$work/fuzz.log
# -close_fd_mask=1 keeps the program's own output off the log.
(cd "$work" && ./quillex_fuzz -fork="$jobs" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -close_fd_mask=1 -dict="$root/tests/fuzz/quillex.dict" \
    -artifact_prefix="$work/findings/" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    corpus seeds > "$log" 2>&1) || true

last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
executions=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<< "$last")
coverage=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<< "$last")
features=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<< "$last")
corpus=$(ls "$work/corpus" | wc -l)
findings=$(find "$work/findings" -type f | wc -l)
echo "fuzz: ${seconds}s x ${jobs} jobs: executions ${executions:-0}, coverage ${coverage:-0} edges" \
     "(${features:-0} features), corpus ${corpus} inputs, findings ${findings}"
if [ "$findings" -ne 0 ]; then
    ls -l "$work/findings"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -20
    exit 1
fi
