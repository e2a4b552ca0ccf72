#!/bin/bash
# Builds the Debian package of quillex (a Release build with Debian's
# hardening flags, then `cpack -G DEB`) and checks it: its control fields,
# lintian (any error fails), its contents unpacked with `dpkg -x` into a
# scratch root (the binary stripped, of .comment too), the installed
# quillex converting the installed example library exactly as the
# build-tree binary converts examples/widgets.lib, and the installed manual
# page rendering without warnings. Then the tree scripts/example.sh builds
# must install (`cmake --install build-release`) the package's files. The
# package is left in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
source_dir=$PWD
build=build-package

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# The flags Debian builds its own packages with; bindnow as well, which
# costs a tool that runs once per library nothing worth measuring.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=OFF -DQUILLEX_SANITIZE=OFF \
    -DQUILLEX_FUZZ=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > "$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; fail "configure failed"; }
cmake --build "$build" -j"$(nproc)" > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build failed"; }
rm -f "$build"/quillex_*.deb
(cd "$build" && cpack -G DEB) > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/quillex_${version}_${arch}.deb
[ -f "$deb" ] || fail "no package $deb"

# Control fields, and no maintainer scripts: the control archive holds only
# control and md5sums.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillex ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = devel ] || fail "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority is $(field Priority)"
field Depends | grep -q 'libc6 (>=' || fail "Depends lacks the computed libc6: $(field Depends)"
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control_files" = "control md5sums " ] || fail "control archive holds: $control_files"

# The manual page and the changelog name the version the package has.
grep -q "^\.TH QUILLEX 1 [^ ]* \"quillex $version\"" man/quillex.1 \
    || fail "man/quillex.1 does not name version $version in its .TH line"
[ "$(head -n 1 packaging/changelog | sed 's/^quillex (\([^)]*\)).*/\1/')" = "$version" ] \
    || fail "packaging/changelog's latest entry is not version $version"

# lintian: warnings and notes are printed, any error fails.
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "${lintian_status:-0}" -eq 0 ] || fail "lintian failed (status $lintian_status)"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"

root=$work/root
dpkg -x "$deb" "$root"
installed=$root/usr/bin/quillex
page=$root/usr/share/man/man1/quillex.1.gz
[ -x "$installed" ] || fail "usr/bin/quillex missing from the package"
[ -f "$page" ] || fail "usr/share/man/man1/quillex.1.gz missing from the package"
# The manual's example converts the installed library, so it must be the
# example's, byte for byte, with the .def file it was made from.
examples=$root/usr/share/doc/quillex/examples
for file in widgets.lib widgets.def; do
    cmp -s "examples/$file" "$examples/$file" || fail "usr/share/doc/quillex/examples/$file is not examples/$file"
done
file "$installed" | grep -q ', stripped' || fail "usr/bin/quillex is not stripped"
! readelf -S -W "$installed" | grep -q ' \.comment ' || fail "usr/bin/quillex keeps its .comment section"

# Each binary converts the example in a fresh directory with a fresh TMPDIR;
# exit status, standard output, standard error and every file written must
# match byte for byte.
run_example() {
    mkdir -p "$work/$1/run" "$work/$1/tmp"
    local status=0
    (cd "$work/$1/run" && TZ=UTC TMPDIR="$work/$1/tmp" "$2" "$3" \
        > "$work/$1/stdout" 2> "$work/$1/stderr") || status=$?
    echo "$status" > "$work/$1/status"
}
run_example built "$source_dir/$build/quillex" "$source_dir/examples/widgets.lib"
run_example installed "$installed" "$examples/widgets.lib"
[ "$(cat "$work/built/status")" = 0 ] || fail "the build-tree quillex exits $(cat "$work/built/status") on the example"
[ -f "$work/built/run/widgets.idt" ] || fail "the build-tree quillex wrote no widgets.idt"
diff -r "$work/built" "$work/installed" || fail "the installed quillex converts the example differently"

# The installed manual page renders, and without a warning from man or groff.
MANWIDTH=80 man --warnings -E UTF-8 -l "$page" > "$work/page.txt" 2> "$work/page.err" \
    || { cat "$work/page.err"; fail "man -l failed on the installed page"; }
[ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "man -l warns on the installed page"; }
grep -q '^NAME' "$work/page.txt" || fail "the installed page rendered without a NAME section"
mandoc -T lint -W warning man/quillex.1 || fail "mandoc finds faults in man/quillex.1"

# The README's quick start builds with scripts/example.sh, and its
# Installing section installs that tree: the install must work and put in
# place what the package holds, but for the package's lintian overrides.
scripts/example.sh > "$work/example.log" 2>&1 || { cat "$work/example.log"; fail "scripts/example.sh failed"; }
DESTDIR=$work/from-source cmake --install build-release --prefix /usr > "$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "cmake --install build-release fails after scripts/example.sh"; }
[ -f "$root/usr/share/lintian/overrides/quillex" ] || fail "the package holds no lintian overrides"
listing() { (cd "$1" && find . -type f ! -path ./usr/share/lintian/overrides/quillex | LC_ALL=C sort); }
diff <(listing "$root") <(listing "$work/from-source") \
    || fail "cmake --install build-release does not install the package's files"

echo "check-package: $deb: lintian finds no error; the installed quillex, its example and its manual page work;" \
     "scripts/example.sh's tree installs the same files"
