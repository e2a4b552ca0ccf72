#!/bin/bash
# Builds the libraries of the check of the .def reader against
# llvm-dlltool: each .def below, with every entry at an ordinal rewritten
# as NONAME and PRIVATE dropped (llvm-dlltool leaves PRIVATE entries out
# of a library, where a DLL still exports them), goes through
# `llvm-dlltool -m i386`. Each case folder check/NAME/ gets the rewritten
# in.def, the library in.lib and the .idt files that quillex writes for
# the library; tests/def/check_against_dlltool.py compares them, and
# tests/def/module_definition_test.cpp derives the same .idt files from
# in.def. CI only reads the results; run by hand, with a built quillex as
# the first argument, to change one, and read the .idt files before
# committing them.
#
# defs/mixed64.def stays out: it was written for x86-64, and for i386
# llvm-dlltool adds a '_' to its _under@8, which the import name then
# keeps (_under), where the .def's own name undecorates to under.
set -euo pipefail
quillex=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
data=$here/..
check=$here/check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=(
    defs/alpha.def defs/arm64.def defs/beta.def defs/case-lower.def defs/case-mixed.def
    defs/case-upper.def defs/named.def defs/widgets.def
    gnu-defs/named.def gnu-defs/widget.def
    extended-defs/gadgets.def extended-defs/widgets.def
    defs-input/forms.def
)

rewrite() {  # source.def rewritten.def
    python3 - "$1" "$2" <<'PY'
import re, sys
source, target = sys.argv[1], sys.argv[2]
text = open(source, "rb").read().decode("utf-8")
out, in_exports = [], False
for line in text.splitlines(keepends=True):
    body = line.rstrip("\r\n")
    end = line[len(body):]
    code, sep, comment = body.partition(";")
    words = code.split()
    if words and words[0] == "EXPORTS":
        in_exports = True
    elif words and re.fullmatch(r"[A-Z]+", words[0]) and words[0] != "EXPORTS":
        in_exports = False
    elif in_exports and re.search(r"@\s*\d+\s*", code):
        words = [w for w in words if w != "PRIVATE"]
        if "NONAME" not in words:
            # Right after the ordinal: llvm-dlltool 14 refuses NONAME after DATA.
            at = next(i for i, w in enumerate(words) if w.startswith("@") and (w[1:].isdigit() or w == "@"))
            words.insert(at + (1 if words[at] != "@" else 2), "NONAME")
        code = "  " + " ".join(words) + (" " if sep else "")
    out.append(code + sep + comment + end)
open(target, "wb").write("".join(out).encode("utf-8"))
PY
}

rm -rf "$check"
mkdir -p "$check"
for source in "${sources[@]}"; do
    name=$(echo "${source%.def}" | tr / -)
    case_dir=$check/$name
    mkdir -p "$case_dir" "$work/$name"
    rewrite "$data/$source" "$case_dir/in.def"
    llvm-dlltool -m i386 -d "$case_dir/in.def" -l "$case_dir/in.lib"
    cp "$case_dir/in.lib" "$work/$name/"
    (cd "$work/$name" && "$quillex" in.lib > /dev/null)
    cp "$work/$name"/*.idt "$case_dir/" 2>/dev/null || true
done
{
    echo "# made by make-check-libs.sh with:"
    # llvm-dlltool has no --version; llvm-ar of the same installation names it.
    echo "llvm-dlltool of: $(llvm-ar --version | grep -i version | head -n 1)"
} > "$check/VERSIONS"
