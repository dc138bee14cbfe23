# GoogleTest for a cross build: the installed library (Debian's
# libgtest-dev) is for the build machine, so it is built here, with the
# cross compiler, from Debian's source package googletest
# (/usr/src/googletest), under the target names of find_package.
set(ZENTO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's source, built for a cross build (Debian: googletest)")
if(NOT EXISTS ${ZENTO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers are not held to this project's warnings.
add_subdirectory(${ZENTO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(library IN ITEMS gtest gtest_main)
  # Its own code neither: the project's -Werror is for the project.
  # g++ 12 warns falsely about overlapping copies in its own code (bug 105651).
  target_compile_options(${library} PRIVATE -Wno-error $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
set(GTest_FOUND TRUE)
