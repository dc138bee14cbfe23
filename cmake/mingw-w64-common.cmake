# What both Windows toolchain files share, once ZENTO_MINGW_PREFIX names the
# compiler (x86_64-w64-mingw32 or i686-w64-mingw32).
#
# Debian installs two variants of each compiler; the posix one is complete
# for C++20 (its threads and clocks), and nothing of it is left to ship since
# the link is static. The plain name is whichever variant update-alternatives
# chose.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_CXX_COMPILER NAMES ${ZENTO_MINGW_PREFIX}-g++-posix ${ZENTO_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZENTO_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZENTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, zento.exe runs on its own: no MinGW runtime DLL has to
# be shipped beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
