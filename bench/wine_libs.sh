#!/bin/bash
# Prints the folder that holds Wine's i386 import libraries (lib*.a for
# i386 Windows code), or with --dlls its i386 PE DLLs (*.dll), fetching
# them first when this machine lacks them.
#
#   bench/wine_libs.sh [--dlls] CACHE
#
# Debian ships the libraries in libwine-dev:i386 and the DLLs in
# libwine:i386, which an amd64 machine can only install after
# `dpkg --add-architecture i386`. Rather than change the
# machine's architectures, the package is downloaded with a private apt
# state (its own lists and cache under CACHE, nothing of the system's
# touched) and unpacked with dpkg -x into CACHE/root. Only Debian's own
# archive is asked. On failure it says why on stderr and exits 1.
set -euo pipefail

usage() { echo "usage: bench/wine_libs.sh [--dlls] CACHE" >&2; exit 2; }
package=libwine-dev:i386
pattern='lib*.a'
if [ "${1-}" = --dlls ]; then
    package=libwine:i386
    pattern='*.dll'
    shift
fi
[ $# -eq 1 ] || usage
cache=$1
libdir=usr/lib/i386-linux-gnu/wine/i386-windows

has_libs() { compgen -G "$1/$pattern" > /dev/null; }

# A machine with i386 enabled may have the package installed already.
if has_libs "/$libdir"; then
    echo "/$libdir"
    exit 0
fi
if has_libs "$cache/root/$libdir"; then
    echo "$cache/root/$libdir"
    exit 0
fi

# A failed fetch leaves only its log behind.
fail() {
    rm -rf "$cache/apt" "$cache/root.stage" "$cache/root.stage.version"
    echo "wine_libs.sh: $*" >&2
    exit 1
}
command -v apt-get > /dev/null || fail "no apt-get: $package cannot be had here"

apt_state=$cache/apt
rm -rf "$apt_state" "$cache/root.stage" && mkdir -p "$apt_state/lists/partial" \
    "$apt_state/cache/archives/partial" "$cache/root.stage"
: > "$apt_state/status"
# The system's sources, read for i386 only, into lists of our own; an
# empty status file, so apt reasons about no installed package.
apt_options=(-q -o APT::Architecture=i386 -o "APT::Architectures::=i386"
             -o "Dir::State::Lists=$apt_state/lists" -o "Dir::State::status=$apt_state/status"
             -o "Dir::Cache=$apt_state/cache" -o "APT::Sandbox::User=$(id -un)"
             -o Acquire::Retries=1 -o Acquire::http::Timeout=30)
log=$cache/fetch.log
{ apt-get "${apt_options[@]}" update &&
  (cd "$apt_state" && apt-get "${apt_options[@]}" download "$package"); } > "$log" 2>&1 ||
    fail "could not download $package from Debian's archive (see $log)"
deb=$(find "$apt_state" -maxdepth 1 -name "${package%:i386}_*_i386.deb" | head -n 1)
[ -n "$deb" ] || fail "apt-get download left no $package package (see $log)"
dpkg-deb -f "$deb" Version > "$cache/root.stage.version"
dpkg -x "$deb" "$cache/root.stage" || fail "could not unpack $deb"
has_libs "$cache/root.stage/$libdir" || fail "$package holds no $libdir/$pattern"
rm -rf "$cache/root" && mv "$cache/root.stage" "$cache/root"
mv "$cache/root.stage.version" "$cache/root/version"
# The lists and the package (25 MiB, or 100 for the DLLs) are useless
# once the tree is unpacked.
rm -rf "$apt_state"
echo "$cache/root/$libdir"
