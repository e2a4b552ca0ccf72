# Cross-compiles for aarch64 Linux (little-endian, unsigned char) with
# Debian's cross compiler (g++-aarch64-linux-gnu), to run the program
# under qemu-aarch64 (scripts/test-hosts.sh):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLEX_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
