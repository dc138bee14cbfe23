# The Windows build's own pieces that run anywhere: the conversion of names
# between UTF-8 and UTF-16, and the reading of the program's name.
zento_test(windows_start_up_tests platform/wide_text_test.cc platform/program_name_test.cc)

# With -DZENTO_WINE_TESTS=ON, zento.exe is built as well, with MinGW-w64
# (cmake/mingw-w64-x86_64.cmake), and tested under Wine: `ctest -L wine`.
option(ZENTO_WINE_TESTS "Build zento.exe with MinGW-w64 too and test it under Wine" OFF)
if(ZENTO_WINE_TESTS)
  find_program(ZENTO_WINE wine REQUIRED)
  find_program(ZENTO_WINEBOOT wineboot REQUIRED)

  include(ExternalProject)
  set(ZENTO_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
  set(ZENTO_WINDOWS_BINARY ${ZENTO_WINDOWS_DIR}/zento.exe)
  set(ZENTO_WINDOWS_LAUNCHER ${ZENTO_WINDOWS_DIR}/tests/wine/launcher/zento_launch.exe)
  ExternalProject_Add(zento_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${ZENTO_WINDOWS_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${ZENTO_WINDOWS_DIR} --target zento zento_launch
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${ZENTO_WINDOWS_BINARY} ${ZENTO_WINDOWS_LAUNCHER}
    INSTALL_COMMAND "")

  # A fresh Wine prefix takes a while to set up; the tests wait for it here
  # instead of each timing out on its own.
  set(ZENTO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  add_test(NAME wine_prefix COMMAND ${ZENTO_WINEBOOT} -i)
  set_tests_properties(wine_prefix PROPERTIES
    FIXTURES_SETUP wine_prefix
    LABELS wine
    TIMEOUT 900
    ENVIRONMENT "WINEPREFIX=${ZENTO_WINE_PREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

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
                            wine/streams_test.cc)
  target_link_libraries(wine_tests PRIVATE zento_core zento_test_support GTest::gtest_main)
  target_include_directories(wine_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(wine_tests PRIVATE
    ZENTO_WINE="${ZENTO_WINE}"
    ZENTO_WINE_PREFIX="${ZENTO_WINE_PREFIX}"
    ZENTO_WINDOWS_BINARY="${ZENTO_WINDOWS_BINARY}"
    ZENTO_WINDOWS_LAUNCHER="${ZENTO_WINDOWS_LAUNCHER}"
    ZENTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(wine_tests zento zento_windows)
  gtest_discover_tests(wine_tests DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS wine FIXTURES_REQUIRED wine_prefix TIMEOUT 120)
endif()
