#!/bin/bash
# Prints the folder that holds Wine's i386 import libraries (lib*.a for
# i386 Windows code), fetching them first when this machine lacks them.
#
#   bench/wine_libs.sh CACHE
#
# Debian ships them in libwine-dev:i386, which an amd64 machine can only
# install after `dpkg --add-architecture i386`. Rather than change the
# machine's architectures, the package is downloaded with a private apt
# state (its own lists and cache under CACHE, nothing of the system's
# touched) and unpacked with dpkg -x into CACHE/root. Only Debian's own
# archive is asked. On failure it says why on stderr and exits 1.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: bench/wine_libs.sh CACHE" >&2; exit 2; }
cache=$1
libdir=usr/lib/i386-linux-gnu/wine/i386-windows
package=libwine-dev:i386

has_libs() { compgen -G "$1/lib*.a" > /dev/null; }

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
deb=$(find "$apt_state" -maxdepth 1 -name 'libwine-dev_*_i386.deb' | head -n 1)
[ -n "$deb" ] || fail "apt-get download left no $package package (see $log)"
dpkg-deb -f "$deb" Version > "$cache/root.stage.version"
dpkg -x "$deb" "$cache/root.stage" || fail "could not unpack $deb"
has_libs "$cache/root.stage/$libdir" || fail "$package holds no $libdir/lib*.a"
rm -rf "$cache/root" && mv "$cache/root.stage" "$cache/root"
mv "$cache/root.stage.version" "$cache/root/version"
# The lists and the package are 25 MiB that the unpacked tree makes useless.
rm -rf "$apt_state"
echo "$cache/root/$libdir"
