# Cross-compiles zento.exe for 32-bit Windows (x86) with Debian's MinGW-w64
# (package g++-mingw-w64-i686):
#
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#   cmake --build build-windows32
#
# As for 64-bit Windows (mingw-w64-x86_64.cmake): the posix variant of the
# compiler, and a static link, so that zento.exe needs only the system's own
# DLLs. The compiler's default processor is the i686 without SSE2; the vector
# code is compiled for SSE2 and AVX2 function by function and chosen at start
# where the processor has it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZENTO_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${ZENTO_MINGW_PREFIX}-g++-posix ${ZENTO_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZENTO_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZENTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
