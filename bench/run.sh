#!/bin/bash
# Times quillex against LLVM's tools on three large import libraries and
# prints, per input, both medians, their ratio against the goal and
# quillex's peak memory against its limit. Timings are noisy, so a missed
# goal is reported, not failed: the exit status is non-zero only when the
# harness itself cannot run (a missing tool, a failed build or tool run).
#
#   bench/run.sh [--small]
#
# --small builds inputs of 600 and 200 imports and times few runs, so that
# CI can check in well under a minute that the harness still works.
# Everything lands in build-bench/: the Release build, inputs/ and results/.
set -euo pipefail

usage() { echo "usage: bench/run.sh [--small]" >&2; exit 2; }
small=0
case $# in
    0) ;;
    1) [ "$1" = --small ] || usage; small=1 ;;
    *) usage ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build-bench
libc=/usr/lib/x86_64-linux-gnu/libc.a
dlls=20
patience=120    # seconds for one quillex run before it counts as hung
if [ "$small" -eq 1 ]; then
    mode=small; n_short=600; n_long=200
    timing=(--warmup 1 --runs 3)
else
    mode=full; n_short=60000; n_long=20000
    timing=(--warmup 3 --min-runs 30)
fi

die() { echo "bench: $*" >&2; exit 1; }

check_tools() {
    local missing=() packages=() tool package
    while read -r tool package; do
        if [ "${tool:0:1}" = / ]; then
            [ -e "$tool" ] && continue
        elif command -v "$tool" > /dev/null 2>&1; then
            continue
        fi
        missing+=("$tool")
        packages+=("$package")
    done <<EOF
cmake cmake
g++ g++
make make
python3 python3
hyperfine hyperfine
llvm-dlltool llvm
llvm-ar llvm
llvm-nm llvm
llvm-objdump llvm
i686-w64-mingw32-dlltool binutils-mingw-w64-i686
/usr/bin/time time
$libc libc6-dev
EOF
    [ ${#missing[@]} -eq 0 ] && return
    for i in "${!missing[@]}"; do
        echo "bench: missing ${missing[$i]} (Debian package ${packages[$i]})" >&2
    done
    echo "bench: install with: apt-get install -y $(printf '%s\n' "${packages[@]}" | sort -u | xargs)" >&2
    exit 3
}

build_quillex() {
    local log=$build/build.log
    mkdir -p "$build"
    echo "building quillex (Release) in build-bench/"
    { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=OFF &&
      cmake --build "$build" -j"$(nproc)" --target quillex; } > "$log" 2>&1 ||
        { echo "---- last lines of $log" >&2; tail -n 40 "$log" >&2
          die "building quillex failed; the whole log is $log"; }
}

# Each input is rebuilt on every run, in a staging folder and then moved
# into place, so an interrupted build never leaves a half archive behind.
# The tools write no time stamps and no process-dependent names, so the
# same sizes give the same bytes (the table shows their checksums).

# short: COUNT short import objects by ordinal over $dlls DLLs, made by
# llvm-dlltool per DLL and merged with an llvm-ar MRI script. ADDLIB copies
# members, not files: extracting them would lose all but one of the members
# that share a DLL's name.
build_short() {
    local count=$1 dir=$2 stage=$2.stage def
    rm -rf "$stage" && mkdir -p "$stage"
    python3 "$here/make_defs.py" short "$count" "$dlls" "$stage"
    (
        cd "$stage"
        for def in dll*.def; do
            llvm-dlltool -m i386 -d "$def" -l "${def%.def}.lib"
        done
        { echo "CREATE short.a"
          for def in dll*.def; do echo "ADDLIB ${def%.def}.lib"; done
          echo "SAVE"
          echo "END"; } > short.mri
        llvm-ar -M < short.mri
    ) || die "building the short input failed"
    rm -rf "$dir" && mv "$stage" "$dir"
}

# long: COUNT long-format import members from GNU dlltool. It derives its
# symbol and member names from the library's file name, so the name stays
# long.a whatever the size.
build_long() {
    local count=$1 dir=$2 stage=$2.stage
    rm -rf "$stage" && mkdir -p "$stage"
    python3 "$here/make_defs.py" long "$count" "$stage"
    (cd "$stage" && i686-w64-mingw32-dlltool -d long.def -l long.a) ||
        die "building the long input failed"
    rm -rf "$dir" && mv "$stage" "$dir"
}

# One comparison for report.py, which judges it; the first line of the
# file names the fields.
row_fields="input path tmpdir peer goal json rss_kib idt_bytes status want_status entries"
row_fields+=" want_entries tmp_left skipped"
row() { local IFS=$'\t'; echo "$*" >> "$rows"; }

idt_text() { find "$1" -maxdepth 1 -name '*.idt' -exec cat {} +; }

# measure NAME INPUT TMPLABEL TMPDIR STATUS ENTRIES PEER GOAL COMMAND [PEER GOAL COMMAND]...
# Runs quillex once under /usr/bin/time -v for its peak memory and a check
# of what it wrote, then quillex and every peer back to back in one
# hyperfine run. Every run starts in the same emptied folder with TMPDIR
# set, so quillex writes its .idt files where nothing else is. A quillex
# that fails or hangs is reported as a fault, not as a broken harness.
measure() {
    local name=$1 input=$2 label=$3 tmp=$4 want_status=$5 want_entries=$6
    shift 6
    local key=$name-$label
    local run=$results/run-$key json=$results/$key.json times=$results/$key.time
    local status=0 rss files entries idt_bytes tmp_left
    echo "measuring $name, TMPDIR on $label"
    rm -rf "$run" && mkdir -p "$run"
    find "$tmp" -mindepth 1 -delete

    (cd "$run" && TMPDIR=$tmp timeout -k 5 "$patience" \
        /usr/bin/time -v -o "$times" "$build/quillex" "$input" > /dev/null) || status=$?
    rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$times" 2> /dev/null)
    if [ -z "$rss" ]; then
        while [ $# -gt 0 ]; do
            row "$name" "$input" "$label" "$1" "$2" - - - "$status" "$want_status" - \
                "$want_entries" - "quillex ran longer than $patience s (status $status)"
            shift 3
        done
        return
    fi
    # Every .idt file has one Name= line for the DLL and one per import.
    files=$(find "$run" -maxdepth 1 -name '*.idt' | wc -l)
    entries=$(( $(idt_text "$run" | grep -c 'Name=' || true) - files ))
    idt_bytes=$(idt_text "$run" | wc -c)
    tmp_left=$(find "$tmp" -mindepth 1 | wc -l)

    local args=(-N --style basic "${timing[@]}" --export-json "$json"
                --prepare "find $(printf %q "$run") -mindepth 1 -delete"
                -n quillex "$(printf %q "$build/quillex") $(printf %q "$input")")
    # Without imports quillex exits 1 by design, and a faulty one may exit
    # with anything: hyperfine must not stop there. report.py checks the
    # exit codes it recorded.
    args+=(-i)
    local peers=()
    while [ $# -gt 0 ]; do
        peers+=("$1" "$2")
        args+=(-n "$1" "$3")
        shift 3
    done
    (cd "$run" && TMPDIR=$tmp hyperfine "${args[@]}") > "$results/$key.log" 2>&1 ||
        { cat "$results/$key.log" >&2; die "hyperfine failed on $name"; }
    for (( i = 0; i < ${#peers[@]}; i += 2 )); do
        row "$name" "$input" "$label" "${peers[$i]}" "${peers[$i + 1]}" "$json" "$rss" \
            "$idt_bytes" "$status" "$want_status" "$entries" "$want_entries" "$tmp_left" -
    done
}

check_tools
build_quillex

inputs=$build/inputs
results=$build/results/$mode
mkdir -p "$inputs"
rm -rf "$results" && mkdir -p "$results"
rows=$results/rows.tsv
: > "$rows"
# shellcheck disable=SC2086 # one field a word
row $row_fields

echo "building inputs in build-bench/inputs/ (short $n_short, long $n_long)"
export TZ=UTC LC_ALL=C
short_dir=$inputs/short-$n_short
long_dir=$inputs/long-$n_long
build_short "$n_short" "$short_dir"
build_long "$n_long" "$long_dir"
short=$short_dir/short.a
long=$long_dir/long.a

disk_tmp=$build/tmp/$mode
rm -rf "$disk_tmp" && mkdir -p "$disk_tmp"
shm_tmp=""
if [ "$(stat -f -c %T /dev/shm 2> /dev/null)" = tmpfs ]; then
    shm_tmp=$(mktemp -d /dev/shm/quillex-bench.XXXXXX)
    trap 'rm -rf "$shm_tmp"' EXIT
fi

q() { printf '%q' "$1"; }
measure short "$short" disk "$disk_tmp" 0 "$n_short" \
    llvm-nm 0.5 "llvm-nm $(q "$short")"
measure long "$long" disk "$disk_tmp" 0 "$n_long" \
    "llvm-objdump .idata\$5" 1.0 "llvm-objdump -s -j '.idata\$5' $(q "$long")" \
    llvm-nm 0.5 "llvm-nm $(q "$long")"
# libc.a holds no import stubs: quillex writes nothing and exits 1, but it
# still copies every member to its temporary file and reads it as ELF.
measure elf "$libc" disk "$disk_tmp" 1 0 \
    llvm-nm 3.5 "llvm-nm $(q "$libc")"
if [ -n "$shm_tmp" ]; then
    measure elf "$libc" tmpfs "$shm_tmp" 1 0 \
        llvm-nm 2.5 "llvm-nm $(q "$libc")"
else
    row elf "$libc" tmpfs llvm-nm 2.5 - - - - - - - - "/dev/shm is not a tmpfs"
fi

echo
echo "quillex benchmark, $mode sizes$([ "$small" -eq 0 ] || echo ': a smoke run, the goals are set for the full sizes')"
echo "  commit $(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo unknown)," \
     "$(hyperfine --version), $(llvm-nm --version | sed -n 's/.*LLVM version /LLVM /p')," \
     "$(nproc) cores; runs: ${timing[*]}"
disk_fs=$(stat -f -c %T "$disk_tmp")
echo "  TMPDIR disk: build-bench/tmp/$mode ($disk_fs)$([ "$disk_fs" != tmpfs ] || echo ', which is no disk here')"
[ -z "$shm_tmp" ] || echo "  TMPDIR tmpfs: $shm_tmp"
python3 "$here/report.py" "$rows"
