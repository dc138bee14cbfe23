# Cross-compiles zento.exe for 64-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-windows
#
# The program is linked statically, so zento.exe runs on its own: no MinGW
# runtime DLL has to be shipped beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTO_MINGW_PREFIX x86_64-w64-mingw32)
# Debian installs two variants; the posix one is complete for C++20 (its
# threads and clocks), and nothing of it is left to ship since the link is
# static. Plain x86_64-w64-mingw32-g++ is whichever variant is chosen by
# update-alternatives.
find_program(CMAKE_CXX_COMPILER NAMES ${ZENTO_MINGW_PREFIX}-g++-posix ${ZENTO_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZENTO_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZENTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
