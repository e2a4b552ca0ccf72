# What the Linux cross builds share; a host's toolchain file sets
# CMAKE_SYSTEM_PROCESSOR and QUILLEX_CROSS_TRIPLE, then includes this.
set(CMAKE_SYSTEM_NAME Linux)

find_program(QUILLEX_CROSS_CXX NAMES ${QUILLEX_CROSS_TRIPLE}-g++)
if(NOT QUILLEX_CROSS_CXX)
  message(FATAL_ERROR "${QUILLEX_CROSS_TRIPLE}-g++ not found: scripts/install-deps.sh hosts installs it")
endif()
set(CMAKE_CXX_COMPILER ${QUILLEX_CROSS_CXX})

# Linked statically, the program runs under qemu-user without the target's
# dynamic loader and libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian keeps the target's libraries and headers in /usr/TRIPLE.
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLEX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
