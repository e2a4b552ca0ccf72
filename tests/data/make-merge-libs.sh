#!/bin/bash
# Builds the libraries of the end-to-end cases of -m (one map from several
# libraries) from merge-defs/ with llvm-dlltool. CI only reads the results;
# run by hand to change one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/../e2e/cases
for case in cli-merge cli-merge-error-adds-nothing; do
    mkdir -p "$cases/$case/in"
    for def in first second; do
        llvm-dlltool -m i386 -d "$here/merge-defs/$def.def" -l "$cases/$case/in/$def.lib"
    done
done
printf -- '-v\n-m\nfirst.lib\nsecond.lib\n' > "$cases/cli-merge/args"
# A library cut short, after three of its imports: an error ends it, and
# it adds none of them.
head -c 1700 "$here/../../examples/widgets.lib" > "$cases/cli-merge-error-adds-nothing/in/cut.lib"
printf -- '-v\n--merge\nfirst.lib\ncut.lib\nsecond.lib\n' > "$cases/cli-merge-error-adds-nothing/args"
