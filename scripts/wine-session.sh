# Sourced by the scripts that run quillex.exe under wine: one wine server
# and one prefix, in $build/wine, for all of a script's runs.
#   build=... exe=...; . scripts/wine-session.sh; start_wine; trap stop_wine EXIT
# Sets wine and wineserver, and exports what tests/e2e/wine-quillex.sh needs.

# Debian's 64-bit loader runs the 64-bit program without the wrapper that
# asks for wine32; where there is no such loader, the `wine` command.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QUILLEX_WINE=$wine QUILLEX_EXE=$exe
unset DISPLAY WAYLAND_DISPLAY
# Windows file names reach the Unix file system, and the command line
# reaches the program, through the locale's character set.
export LC_ALL=C.UTF-8
# wine keeps its server's socket in a folder under TMPDIR (here /tmp) that
# the prefix names; every wine process of the script must see the same one.
unset TMPDIR

stop_wine() {
    "$wineserver" -k 2> /dev/null || true
    "$wineserver" -w 2> /dev/null || true
    if [ -s "$WINEPREFIX/wineserver" ]; then rm -rf "/tmp/$(cat "$WINEPREFIX/wineserver")"; fi
}

# One server serves every run, and the prefix is made once: making it talks
# on standard error, which the runs must not see.
start_wine() {
    mkdir -p "$WINEPREFIX"
    "$wineserver" -k 2> /dev/null || true
    "$wineserver" -p
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "making the wine prefix $WINEPREFIX"
        "$wine" wineboot --init > "$build/wineboot.log" 2>&1 \
            || { cat "$build/wineboot.log"; echo "wineboot failed" >&2; return 1; }
    fi
}
