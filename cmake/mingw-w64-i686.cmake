# Cross-compiles zento.exe for 32-bit Windows (x86) with Debian's MinGW-w64
# (package g++-mingw-w64-i686):
#
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#   cmake --build build-windows32
#
# The compiler's default processor is the i686 without SSE2; the kernel files
# are compiled for SSE2 and AVX2 each and chosen at start where the
# processor has them.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZENTO_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
