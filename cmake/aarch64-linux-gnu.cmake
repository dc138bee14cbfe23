# Cross-compiles zento for ARM64 Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu), whose C library and loader are in its sysroot
# /usr/aarch64-linux-gnu:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build-arm64 && ctest --test-dir build-arm64
#
# The tests run on this machine under qemu-aarch64 (Debian qemu-user), the
# test programs and every zento they start; GoogleTest is built from
# Debian's source package googletest (/usr/src/googletest) with the cross
# compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZENTO_CROSS_PREFIX aarch64-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${ZENTO_CROSS_PREFIX}-g++ REQUIRED)
set(ZENTO_SYSROOT /usr/${ZENTO_CROSS_PREFIX})

# The programs run with the sysroot's loader and libraries, named outright:
# through the system's /etc/ld.so.cache the sysroot's loader would take the
# system's own ARM64 libraries where they are installed (libc6:arm64, which
# the package's dependencies are found from), and a loader and a C library
# of two builds hang the first fork.
find_program(ZENTO_QEMU qemu-aarch64)
if(ZENTO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENTO_QEMU} -L ${ZENTO_SYSROOT}
      ${ZENTO_SYSROOT}/lib/ld-linux-aarch64.so.1 --library-path ${ZENTO_SYSROOT}/lib)
endif()

set(CMAKE_FIND_ROOT_PATH ${ZENTO_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
