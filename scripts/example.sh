#!/bin/bash
# Builds quillex and converts the bundled example import library; the .idt
# files are written into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUILLEX_TESTS=OFF
cmake --build build-release -j"$(nproc)" --target quillex
mkdir -p out
cd out
../build-release/quillex ../examples/widgets.lib
ls -l ./*.idt
