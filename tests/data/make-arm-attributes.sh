#!/bin/bash
# Builds the ARM objects in arm-attributes/ from the sources beside them,
# one per CPU and float ABI, so that their .ARM.attributes sections cover
# the common tags. CI only reads the results; run this by hand when an
# object has to change, then compare each <name>.expected with
# arm-none-eabi-readelf -A <name>.o by hand before checking it in.
#   arm-none-eabi-gcc (Debian gcc-arm-none-eabi) with its binutils.
# The <name>.expected files are the attributes reports of the objects; the
# unit test rewrites them when run with QUILLEX_UPDATE_EXPECTED=1:
#   QUILLEX_UPDATE_EXPECTED=1 build/tests/quillex_tests \
#       --gtest_filter='DumpAttributesFixtures.*'
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/arm-attributes
cd "$out"

build() {
    local name=$1
    shift
    arm-none-eabi-gcc -c -O2 -g0 -fno-ident "$@" -o "$name.o"
}

build arm7tdmi-soft    -mcpu=arm7tdmi -marm -mfloat-abi=soft scale.c
build cortex-m0-thumb  -mcpu=cortex-m0 -mthumb -mfloat-abi=soft scale.c
build cortex-m4-hard   -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 scale.c
build cortex-a9-neon   -mcpu=cortex-a9 -marm -mfloat-abi=softfp -mfpu=neon scale.c
build cortex-r5-be     -mcpu=cortex-r5 -mbig-endian -mfloat-abi=softfp -mfpu=vfpv3-d16 scale.c
build directives       directives.s

{
    echo "# made by make-arm-attributes.sh with:"
    arm-none-eabi-gcc --version | head -1
    arm-none-eabi-as --version | head -1
} > VERSIONS

