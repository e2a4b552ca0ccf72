#!/bin/bash
# Times quillex against LLVM's tools on large import libraries and prints,
# per input and peer, both medians, the median of the per-pair ratios
# against the goal, the distance to the floor (`cat`), quillex's peak memory
# against its limit, and a digest of its output. Timings are noisy, so a
# missed goal is reported, not failed: the exit status is non-zero only
# when the harness itself cannot run (a missing tool, a failed build or
# tool run).
#
#   bench/run.sh [--small] [--pairs N] [--no-pin]
#
# --small builds small inputs and times few pairs, so that CI can check in
# well under a minute that the harness still works. --pairs sets the
# number of timed pairs per peer (at least 15 at full sizes; 21 by default).
# The runs of each input are pinned to one CPU, the idlest when it starts;
# --no-pin leaves them to the scheduler, which a multi-threaded quillex
# would need (the peers use one thread).
# Everything lands in build-bench/: the Release build, inputs/, results/.
set -euo pipefail

usage() { echo "usage: bench/run.sh [--small] [--pairs N] [--no-pin]" >&2; exit 2; }
small=0
pairs=""
cpu=idlest
while [ $# -gt 0 ]; do
    case $1 in
        --small) small=1; shift ;;
        --no-pin) cpu=any; shift ;;
        --pairs)
            if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi
            pairs=$2; shift 2 ;;
        *) usage ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build-bench
libc=/usr/lib/x86_64-linux-gnu/libc.a
dlls=20
patience=120    # seconds for one run before it counts as hung
if [ "$small" -eq 1 ]; then
    mode=small; n_short=600; n_long=200
    win32_sizes=(20 90 3); n_scaled=0; n_unsorted=600; n_batch=20; batch_names=5
    pairs=${pairs:-3}; warmup=1
else
    mode=full; n_short=60000; n_long=20000
    win32_sizes=(20 9000 300); n_scaled=600000; scaled_dlls=50; n_unsorted=60000
    n_batch=500; batch_names=20
    pairs=${pairs:-21}; warmup=2
    # Fewer pairs leave a median that one slow moment can move.
    [ "$pairs" -ge 15 ] || { echo "bench: at least 15 pairs at full sizes" >&2; exit 2; }
fi
# The few Wine libraries of the smoke run; every one of them exists in
# Debian 12's Wine 8, and comctl32's and shlwapi's import by ordinal.
wine_small=(libkernel32.a libuser32.a libcomctl32.a libshlwapi.a)
# And the few Wine DLLs, the same four.
wine_dlls_small=(kernel32.dll user32.dll comctl32.dll shlwapi.dll)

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
# same sizes give the same bytes (the report shows their checksums).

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

# merge ARCHIVE LIB...: `llvm-ar qcL` appends the members of every library
# as they are (q never replaces one of the same name) and, being
# deterministic by default, writes zero time stamps and ids.
merge() {
    local archive=$1
    shift
    rm -f "$archive" && llvm-ar qcL "$archive" "$@"
}

# win32 KIND ARGS... DIR: Win32-shaped libraries (make_defs.py says how),
# one llvm-dlltool run per DLL, in parallel, merged in DLL order.
build_win32() {
    local dir=${*: -1} stage=${*: -1}.stage
    rm -rf "$stage" && mkdir -p "$stage"
    python3 "$here/make_defs.py" "${@:1:$#-1}" "$stage"
    (
        cd "$stage"
        # shellcheck disable=SC2016 # $1 is the inner shell's
        printf '%s\n' dll*.def |
            xargs -P "$(nproc)" -I{} sh -c 'llvm-dlltool -m i386 -d "$1" -l "${1%.def}.lib"' sh {}
        # shellcheck disable=SC2046 # dllNN.lib: no spaces, and in order
        merge win32.a $(printf '%s\n' dll*.lib | sort)
    ) || die "building the $1 input failed"
    rm -rf "$dir" && mv "$stage" "$dir"
}

# batch: many small libraries, one llvm-dlltool run each, for the batch
# run; listed in batch.list, one path a line, in order.
build_batch() {
    local count=$1 names=$2 dir=$3 stage=$3.stage
    rm -rf "$stage" && mkdir -p "$stage"
    python3 "$here/make_defs.py" batch "$count" "$names" "$stage"
    (
        cd "$stage"
        # shellcheck disable=SC2016 # $1 is the inner shell's
        printf '%s\n' lib*.def |
            xargs -P "$(nproc)" -I{} sh -c 'llvm-dlltool -m i386 -d "$1" -l "${1%.def}.lib"' sh {}
        printf '%s\n' lib*.lib | sort > names
    ) || die "building the batch input failed"
    rm -rf "$dir" && mv "$stage" "$dir"
    sed "s|^|$dir/|" "$dir/names" > "$dir/batch.list"
}

# wine: Wine's i386 import libraries merged into one archive, all of them
# or, for the smoke run, a few. Prints why when they cannot be had.
build_wine() {
    local dir=$1 stage=$1.stage libdir lib libs=()
    libdir=$("$here/wine_libs.sh" "$build/wine" 2> "$build/wine.err") || return 1
    wine_version=$(cat "$build/wine/root/version" 2> /dev/null ||
                   dpkg-query -W -f='${Version}' libwine-dev:i386 2> /dev/null || echo unknown)
    if [ "$small" -eq 1 ]; then
        for lib in "${wine_small[@]}"; do
            [ ! -e "$libdir/$lib" ] || libs+=("$libdir/$lib")
        done
        [ ${#libs[@]} -gt 0 ] ||
            { echo "none of ${wine_small[*]} in $libdir" > "$build/wine.err"; return 1; }
    else
        mapfile -t libs < <(find "$libdir" -maxdepth 1 -name 'lib*.a' | sort)
    fi
    rm -rf "$stage" && mkdir -p "$stage"
    merge "$stage/wine.a" "${libs[@]}" || die "merging Wine's import libraries failed"
    rm -rf "$dir" && mv "$stage" "$dir"
}

# wine-dlls: Wine's i386 PE DLLs, all of them or, for the smoke run, a
# few, listed in dlls.list (one path a line, in byte order) and in
# wine_dll_files; the DLLs stay where wine_libs.sh put them. Prints why
# when they cannot be had.
build_wine_dlls() {
    local dir=$1 stage=$1.stage dlldir dll
    wine_dll_files=()
    dlldir=$("$here/wine_libs.sh" --dlls "$build/wine-dlls" 2> "$build/wine-dlls.err") || return 1
    wine_dlls_version=$(cat "$build/wine-dlls/root/version" 2> /dev/null ||
                        dpkg-query -W -f='${Version}' libwine:i386 2> /dev/null || echo unknown)
    if [ "$small" -eq 1 ]; then
        for dll in "${wine_dlls_small[@]}"; do
            [ ! -e "$dlldir/$dll" ] || wine_dll_files+=("$dlldir/$dll")
        done
        [ ${#wine_dll_files[@]} -gt 0 ] ||
            { echo "none of ${wine_dlls_small[*]} in $dlldir" > "$build/wine-dlls.err"; return 1; }
    else
        mapfile -t wine_dll_files < <(find "$dlldir" -maxdepth 1 -name '*.dll' | sort)
    fi
    rm -rf "$stage" && mkdir -p "$stage"
    printf '%s\n' "${wine_dll_files[@]}" > "$stage/dlls.list"
    tail -n +2 "$stage/dlls.list" > "$stage/more.list"
    rm -rf "$dir" && mv "$stage" "$dir"
}

imports_in() { cat "$1"/*.def | grep -c ' NONAME$'; }

q() { printf '%q' "$1"; }

# measure NAME INPUT LABEL TMPDIR STATUS ENTRIES [PEER GOAL COMMAND]...
# One check run and the timed pairs, by measure.py; COMMAND is split like
# a shell line but run without a shell. ENTRIES "-" checks no count.
# measure_extra holds further measure.py arguments for the next call.
measure_extra=()
measure() {
    local name=$1 input=$2 label=$3 tmp=$4 status=$5 entries=$6 key=$1-$3
    shift 6
    local peers=()
    while [ $# -gt 0 ]; do peers+=(--peer "$1" "$2" "$3"); shift 3; done
    echo "measuring $name, TMPDIR on $label"
    python3 "$here/measure.py" --out "$results/$key.json" --name "$name" --input "$input" \
        --label "$label" --tmpdir "$tmp" --quillex "$build/quillex" --work "$results/work-$key" \
        --pairs "$pairs" --warmup "$warmup" --patience "$patience" --status "$status" \
        --entries "$entries" --cpu "$cpu" "${measure_extra[@]}" "${peers[@]}" ||
        die "measuring $name failed"
    measure_extra=()
    jsons+=("$results/$key.json")
}

# skip NAME INPUT LABEL REASON [PEER GOAL COMMAND]...: a row that says why.
# measure_extra serves it too, for a floor with a goal.
skip() {
    local name=$1 input=$2 label=$3 reason=$4 key=$1-$3
    shift 4
    local peers=()
    while [ $# -gt 0 ]; do peers+=(--peer "$1" "$2" "$3"); shift 3; done
    python3 "$here/measure.py" --out "$results/$key.json" --name "$name" --input "$input" \
        --label "$label" --skip "$reason" "${measure_extra[@]}" "${peers[@]}" ||
        die "recording $name failed"
    measure_extra=()
    jsons+=("$results/$key.json")
}

# Taken before this script's own build and input making load the machine.
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
check_tools
build_quillex

inputs=$build/inputs
results=$build/results/$mode
mkdir -p "$inputs"
rm -rf "$results" && mkdir -p "$results"
jsons=()

export TZ=UTC LC_ALL=C
echo "building inputs in build-bench/inputs/"
short_dir=$inputs/short-$n_short
long_dir=$inputs/long-$n_long
win32_dir=$inputs/win32-$(IFS=-; echo "${win32_sizes[*]}")
build_short "$n_short" "$short_dir"
build_long "$n_long" "$long_dir"
build_win32 win32 "${win32_sizes[@]}" "$win32_dir"
short=$short_dir/short.a
long=$long_dir/long.a
win32=$win32_dir/win32.a
if [ "$n_scaled" -gt 0 ]; then
    scaled_dir=$inputs/win32-scaled-$n_scaled
    build_win32 win32-scaled "$n_scaled" "$scaled_dlls" "$scaled_dir"
    scaled=$scaled_dir/win32.a
fi
batch_dir=$inputs/batch-$n_batch
build_batch "$n_batch" "$batch_names" "$batch_dir"
unsorted_dir=$inputs/win32-unsorted-$n_unsorted
build_win32 win32-unsorted "$n_unsorted" "$dlls" "$unsorted_dir"
unsorted=$unsorted_dir/win32.a
wine_dir=$inputs/wine-$mode
wine=$wine_dir/wine.a
wine_version=""
wine_missing=""
build_wine "$wine_dir" || wine_missing=$(tail -n 1 "$build/wine.err")
wine_dlls_dir=$inputs/wine-dlls-$mode
wine_dlls_version=""
wine_dlls_missing=""
build_wine_dlls "$wine_dlls_dir" || wine_dlls_missing=$(tail -n 1 "$build/wine-dlls.err")

disk_tmp=$build/tmp/$mode
rm -rf "$disk_tmp" && mkdir -p "$disk_tmp"
shm_tmp=""
if [ "$(stat -f -c %T /dev/shm 2> /dev/null)" = tmpfs ]; then
    shm_tmp=$(mktemp -d /dev/shm/quillex-bench.XXXXXX)
    trap 'rm -rf "$shm_tmp"' EXIT
fi

objdump="llvm-objdump .idata\$5"
objdump_cmd() { echo "llvm-objdump -s -j '.idata\$5' $(q "$1")"; }
measure short "$short" disk "$disk_tmp" 0 "$n_short" \
    llvm-nm 0.30 "llvm-nm $(q "$short")"
measure long "$long" disk "$disk_tmp" 0 "$n_long" \
    "$objdump" 0.50 "$(objdump_cmd "$long")" \
    llvm-nm 0.5 "llvm-nm $(q "$long")"
measure win32-shaped "$win32" disk "$disk_tmp" 0 "$(imports_in "$win32_dir")" \
    llvm-nm - "llvm-nm $(q "$win32")"
# The scale figure pairs the two quillex runs directly, so that it drifts
# no more than any other ratio.
scale_peer="quillex on short $n_short"
if [ "$n_scaled" -gt 0 ]; then
    measure win32-600k "$scaled" disk "$disk_tmp" 0 "$(imports_in "$scaled_dir")" \
        llvm-nm 0.30 "llvm-nm $(q "$scaled")" \
        "$scale_peer" 11 "$(q "$build/quillex") $(q "$short")"
else
    skip win32-600k "$inputs/win32-scaled-600000/win32.a" disk "built at full sizes only" \
        llvm-nm 0.30 - "$scale_peer" 11 -
fi
# Names listed in ordinal order: the .idt writer cannot count on finding
# them in name order.
measure win32-unsorted "$unsorted" disk "$disk_tmp" 0 "$(imports_in "$unsorted_dir")" \
    llvm-nm 0.30 "llvm-nm $(q "$unsorted")"
if [ -z "$wine_missing" ]; then
    measure wine-merged "$wine" disk "$disk_tmp" 0 - \
        "$objdump" 0.50 "$(objdump_cmd "$wine")"
else
    skip wine-merged "$wine" disk "Wine's i386 import libraries cannot be had: $wine_missing" \
        "$objdump" 0.50 -
fi
# Reading the descriptors (-x) costs a second look at every member.
if [ -z "$wine_missing" ]; then
    measure_extra=(--options=-x)
    measure wine-extended "$wine" disk "$disk_tmp" 0 - \
        "quillex, classic form" 1.2 "$(q "$build/quillex") $(q "$wine")"
else
    skip wine-extended "$wine" disk "Wine's i386 import libraries cannot be had: $wine_missing" \
        "quillex, classic form" 1.2 -
fi
# Every DLL in one run, reading only its headers, section table and export
# data: llvm-objdump -p reads as little, and cat, here a goal of its own,
# reads all of every file.
if [ -z "$wine_dlls_missing" ]; then
    measure_extra=(--options="-q -o ." --more-inputs "$wine_dlls_dir/more.list" --floor-goal 0.3)
    measure wine-dlls "${wine_dll_files[0]}" disk "$disk_tmp" 0 - \
        "llvm-objdump -p" 0.15 "llvm-objdump -p $(printf '%q ' "${wine_dll_files[@]}")"
else
    measure_extra=(--floor-goal 0.3)
    skip wine-dlls "$wine_dlls_dir/dlls.list" disk "Wine's i386 DLLs cannot be had: $wine_dlls_missing" \
        "llvm-objdump -p" 0.15 -
fi
# Many small libraries in one run against one run per library: the
# process and its set-up are paid once.
batch_first=$(head -n 1 "$batch_dir/batch.list")
tail -n +2 "$batch_dir/batch.list" > "$batch_dir/more.list"
measure_extra=(--options=-q --more-inputs "$batch_dir/more.list")
measure batch "$batch_first" disk "$disk_tmp" 0 "$((n_batch * batch_names))" \
    "one run per library" 0.5 \
    "sh -c $(q "while read -r f; do $(q "$build/quillex") \"\$f\" || exit; done < $(q "$batch_dir/batch.list")")"

# libc.a holds no import stubs: quillex writes nothing and exits 1, but it
# still reads every member as ELF.
measure elf "$libc" disk "$disk_tmp" 1 0 \
    llvm-nm 1.20 "llvm-nm $(q "$libc")"
if [ -n "$shm_tmp" ]; then
    measure elf "$libc" tmpfs "$shm_tmp" 1 0 \
        llvm-nm 2.5 "llvm-nm $(q "$libc")"
else
    skip elf "$libc" tmpfs "/dev/shm is not a tmpfs" llvm-nm 2.5 -
fi

commit=$(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo unknown)
[ -z "$(git -C "$root" status --porcelain 2> /dev/null)" ] || commit+=" with uncommitted changes"
echo
echo "quillex benchmark, $mode sizes$([ "$small" -eq 0 ] || echo ': a smoke run, the goals are set for the full sizes')"
echo "  quillex binary sha256 $(sha256sum "$build/quillex" | cut -c1-16)"
echo "  started $started, commit $commit," \
     "$(llvm-nm --version | sed -n 's/.*LLVM version /LLVM /p'), $(nproc) cores"
busy=$(echo "$load_start" | awk -v cores="$(nproc)" '$1 > cores / 4 { print $1 }')
[ -z "$busy" ] || echo "  the machine is busy (load average $busy on $(nproc) cores): expect noisy figures"
echo "  $pairs pairs per peer after $warmup warm-up round$([ "$warmup" -eq 1 ] || echo s); load average $load_start at the start," \
     "$(cut -d' ' -f1-3 /proc/loadavg) at the end"
# df names ext4 as such; stat -f sees only the magic number it shares with
# ext2 and ext3.
disk_fs=$(df --output=fstype "$disk_tmp" 2> /dev/null | tail -n 1)
[ -n "$disk_fs" ] || disk_fs=$(stat -f -c %T "$disk_tmp")
echo "  TMPDIR disk: build-bench/tmp/$mode ($disk_fs)$([ "$disk_fs" != tmpfs ] || echo ', which is no disk here')"
[ -z "$shm_tmp" ] || echo "  TMPDIR tmpfs: $shm_tmp"
[ -z "$wine_version" ] || echo "  Wine's import libraries: libwine-dev:i386 $wine_version"
[ -z "$wine_dlls_version" ] || echo "  Wine's DLLs: libwine:i386 $wine_dlls_version"
python3 "$here/report.py" --digests "$results/digests.txt" "${jsons[@]}"
