# CTest shows a skipped test only as "(Skipped)"; the reason it gave
# (GTEST_SKIP() << "reason") is in the log of the last run. This prints
# each skipped test of that run with its reason, one a line:
#   cmake -P cmake/show_skips.cmake <build directory>
# and nothing when no test was skipped.
if(NOT CMAKE_ARGC EQUAL 4)
  message(FATAL_ERROR "usage: cmake -P cmake/show_skips.cmake <build directory>")
endif()
set(log "${CMAKE_ARGV3}/Testing/Temporary/LastTest.log")
if(NOT EXISTS "${log}")
  message(FATAL_ERROR "${log} is missing: run ctest in ${CMAKE_ARGV3} first")
endif()

# The log's lines as a list: its brackets and semicolons would split or join
# the list's items, so they stand as placeholders until a line is printed.
file(READ "${log}" text)
string(REPLACE "[" "<zento-lb>" text "${text}")
string(REPLACE "]" "<zento-rb>" text "${text}")
string(REPLACE ";" "<zento-sc>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(name "")
set(reason "")
set(grab FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+/[0-9]+ Test: ([^ ]+)")
    set(name "${CMAKE_MATCH_1}")
  elseif(line MATCHES ": Skipped$")
    set(reason "")
    set(grab TRUE)
  elseif(grab AND line MATCHES "^<zento-lb>  SKIPPED <zento-rb>")
    if(reason STREQUAL "")
      set(reason "(no reason given)")
    endif()
    set(shown "skipped: ${name}: ${reason}")
    string(REPLACE "<zento-lb>" "[" shown "${shown}")
    string(REPLACE "<zento-rb>" "]" shown "${shown}")
    string(REPLACE "<zento-sc>" ";" shown "${shown}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${shown}")
    set(grab FALSE)
  elseif(grab)
    if(reason STREQUAL "")
      set(reason "${line}")
    else()
      string(APPEND reason " ${line}")
    endif()
  endif()
endforeach()
