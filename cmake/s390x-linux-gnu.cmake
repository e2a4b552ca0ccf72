# Cross-compiles for s390x Linux (big-endian, unsigned char) with
# Debian's cross compiler (g++-s390x-linux-gnu), to run the program
# under qemu-s390x (scripts/test-hosts.sh):
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUILLEX_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
