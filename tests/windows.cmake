# The Windows build's own pieces that run anywhere: the conversion of names
# between UTF-8 and UTF-16, and the reading of the program's name.
zento_test(windows_start_up_tests platform/wide_text_test.cc platform/program_name_test.cc)

# With -DZENTO_WINE_TESTS=ON, zento.exe is built as well, with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake), and tested under Wine: `ctest -L wine`.
# With -DZENTO_WINDOWS_ARCH=i686 it is the 32-bit zento.exe
# (cmake/mingw-w64-i686.cmake), tested in a 32-bit Wine prefix (Debian:
# wine32:i386).
option(ZENTO_WINE_TESTS "Build zento.exe with MinGW-w64 too and test it under Wine" OFF)
set(ZENTO_WINDOWS_ARCH x86_64 CACHE STRING "The Windows build tested under Wine: x86_64 or i686")
set_property(CACHE ZENTO_WINDOWS_ARCH PROPERTY STRINGS x86_64 i686)
if(ZENTO_WINE_TESTS)
  if(ZENTO_WINDOWS_ARCH STREQUAL "x86_64")
    set(ZENTO_WINEARCH win64)
  elseif(ZENTO_WINDOWS_ARCH STREQUAL "i686")
    set(ZENTO_WINEARCH win32)
  else()
    message(FATAL_ERROR "ZENTO_WINDOWS_ARCH is x86_64 or i686, not ${ZENTO_WINDOWS_ARCH}")
  endif()
  find_program(ZENTO_WINE wine REQUIRED)
  find_program(ZENTO_WINEBOOT wineboot REQUIRED)

  include(ExternalProject)
  # The inner build is made by the same generator. Under make it runs as
  # $(MAKE), which make hands its jobserver to, so that it compiles with the
  # jobs the outer build was given (-j N) instead of one at a time.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(ZENTO_WINDOWS_BUILD "$(MAKE)")
  else()
    set(ZENTO_WINDOWS_BUILD ${CMAKE_COMMAND} --build <BINARY_DIR> --target)
  endif()
  set(ZENTO_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
  set(ZENTO_WINDOWS_BINARY ${ZENTO_WINDOWS_DIR}/zento.exe)
  set(ZENTO_WINDOWS_LAUNCHER ${ZENTO_WINDOWS_DIR}/tests/wine/launcher/zento_launch.exe)
  set(ZENTO_WINDOWS_LINE_KERNEL ${ZENTO_WINDOWS_DIR}/tests/wine/launcher/zento_line_kernel.exe)
  ExternalProject_Add(zento_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${ZENTO_WINDOWS_DIR}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-${ZENTO_WINDOWS_ARCH}.cmake
      -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${ZENTO_WINDOWS_BUILD} zento zento_launch zento_line_kernel
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${ZENTO_WINDOWS_BINARY} ${ZENTO_WINDOWS_LAUNCHER} ${ZENTO_WINDOWS_LINE_KERNEL}
    INSTALL_COMMAND "")

  # A fresh Wine prefix takes a while to set up; the tests wait for it here
  # instead of each timing out on its own. Its kind (WINEARCH) is fixed when
  # it is made: win64 runs both builds, win32 only the 32-bit one, as 32-bit
  # Windows does.
  set(ZENTO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  add_test(NAME wine_prefix COMMAND ${ZENTO_WINEBOOT} -i)
  set_tests_properties(wine_prefix PROPERTIES
    FIXTURES_SETUP wine_prefix
    LABELS wine
    TIMEOUT 900
    ENVIRONMENT "WINEPREFIX=${ZENTO_WINE_PREFIX};WINEARCH=${ZENTO_WINEARCH};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

  # One wine server for the whole suite: tests started side by side would
  # otherwise race to start their own, and a loser runs nothing at all.
  find_program(ZENTO_WINESERVER wineserver REQUIRED)
  # It leaves the test's output streams, or CTest would wait for it to end.
  add_test(NAME wine_server
    COMMAND sh -c "\"$0\" -p </dev/null >/dev/null 2>&1" ${ZENTO_WINESERVER})
  add_test(NAME wine_server_stop COMMAND sh -c "\"$0\" -k || true" ${ZENTO_WINESERVER})
  set_tests_properties(wine_server PROPERTIES
    FIXTURES_SETUP wine_prefix DEPENDS wine_prefix LABELS wine
    ENVIRONMENT "WINEPREFIX=${ZENTO_WINE_PREFIX}")
  set_tests_properties(wine_server_stop PROPERTIES
    FIXTURES_CLEANUP wine_prefix LABELS wine
    ENVIRONMENT "WINEPREFIX=${ZENTO_WINE_PREFIX}")

  add_executable(wine_tests wine/windows_program.cc wine/same_bytes_test.cc
                            wine/command_line_test.cc wine/sharing_test.cc
                            wine/names_test.cc wine/links_test.cc
                            wine/streams_test.cc wine/line_kernels_test.cc
                            wine/removal_race_test.cc wine/removal_test.cc)
  target_link_libraries(wine_tests PRIVATE zento_core zento_test_support GTest::gtest_main)
  target_include_directories(wine_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(wine_tests PRIVATE
    ZENTO_WINE="${ZENTO_WINE}"
    ZENTO_WINE_PREFIX="${ZENTO_WINE_PREFIX}"
    ZENTO_WINEARCH="${ZENTO_WINEARCH}"
    ZENTO_WINDOWS_BINARY="${ZENTO_WINDOWS_BINARY}"
    ZENTO_WINDOWS_LAUNCHER="${ZENTO_WINDOWS_LAUNCHER}"
    ZENTO_WINDOWS_LINE_KERNEL="${ZENTO_WINDOWS_LINE_KERNEL}"
    ZENTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(wine_tests zento zento_windows)
  gtest_discover_tests(wine_tests DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS wine FIXTURES_REQUIRED wine_prefix TIMEOUT 120)
endif()
