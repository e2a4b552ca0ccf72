# Cross-compiles for Windows x86-64 with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLEX_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: its C++ library has std::mutex, which GoogleTest
# needs; the program links its thread support in statically, so it needs
# no DLL for it. The plain name is whichever model the system chose.
find_program(QUILLEX_MINGW_CXX NAMES ${QUILLEX_MINGW_TRIPLE}-g++-posix ${QUILLEX_MINGW_TRIPLE}-g++)
if(NOT QUILLEX_MINGW_CXX)
  message(FATAL_ERROR "${QUILLEX_MINGW_TRIPLE}-g++ not found: install g++-mingw-w64-x86-64")
endif()
set(CMAKE_CXX_COMPILER ${QUILLEX_MINGW_CXX})
# GoogleTest, built from source for the platform tests, also compiles C.
find_program(QUILLEX_MINGW_CC NAMES ${QUILLEX_MINGW_TRIPLE}-gcc-posix ${QUILLEX_MINGW_TRIPLE}-gcc)
if(QUILLEX_MINGW_CC)
  set(CMAKE_C_COMPILER ${QUILLEX_MINGW_CC})
endif()
set(CMAKE_RC_COMPILER ${QUILLEX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
