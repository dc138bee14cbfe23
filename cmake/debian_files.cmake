# Run by CPack on the files staged for the .deb, to put them in Debian's form:
# manual pages compressed with gzip -9n; the changelog in the form Debian's
# tools read, usr/share/doc/zento/changelog.gz, made from the newest section
# of CHANGELOG.md, which it replaces (the package holds its changelog once);
# every other document over 4 kB compressed, as Debian keeps them (the
# copyright file never is); and lintian's override of the one check that
# cannot see this program's hardening.

function(zento_gzip file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

file(GLOB_RECURSE pages ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1)
foreach(page IN LISTS pages)
  zento_gzip(${page})
endforeach()

# A changelog entry of Debian's form:
#   zento (1.0.0) unstable; urgency=medium
#   <blank line>
#     * Added: one item of the section's list, filled to 79 columns
#       and continued here
#   <blank line>
#    -- maintainer  day, date time zone
# The subheadings of the section (Added, Fixed, ...) lead their items.
file(GLOB_RECURSE human_changelog ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/CHANGELOG.md)
if(NOT human_changelog)
  message(FATAL_ERROR "CHANGELOG.md is not among the staged files")
endif()

set(items "")
# Appends one item, its words filled into lines of at most 79 columns.
function(zento_add_item text)
  # Markdown's code quotes mean nothing in plain text.
  string(REPLACE "`" "" text "${text}")
  # The words become a list; a semicolon of the text must not split one.
  string(REPLACE ";" "@semicolon@" text "${text}")
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(line "  *")
  set(filled "")
  foreach(word IN LISTS words)
    string(REPLACE "@semicolon@" ";" shown "${line} ${word}")
    string(LENGTH "${shown}" length)
    if(length GREATER 79 AND NOT line STREQUAL "   ")
      string(APPEND filled "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(REPLACE "@semicolon@" ";" filled "${filled}${line}\n")
  set(items "${items}${filled}" PARENT_SCOPE)
endfunction()

file(STRINGS ${human_changelog} lines)
set(in_section FALSE)
set(heading "")
set(item "")
foreach(line IN LISTS lines)
  if(in_section AND NOT item STREQUAL "" AND NOT line MATCHES "^  +[^ ]")
    zento_add_item("${item}")
    set(item "")
  endif()
  if(line MATCHES "^## ([^ ]+)")
    if(in_section)
      break()
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
      message(FATAL_ERROR "CHANGELOG.md begins with version ${CMAKE_MATCH_1}, "
                          "the package is ${CPACK_PACKAGE_VERSION}")
    endif()
    # A package is a release: its section says when it was made, as
    # "## 1.0.0 - 2027-01-04", never "unreleased".
    if(NOT line MATCHES "^## [^ ]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
      message(FATAL_ERROR "CHANGELOG.md's section \"${line}\" gives no release date "
                          "(\"## ${CPACK_PACKAGE_VERSION} - YYYY-MM-DD\")")
    endif()
    set(in_section TRUE)
  elseif(NOT in_section)
    continue()
  elseif(line MATCHES "^### (.+)")
    set(heading "${CMAKE_MATCH_1}:")
  elseif(line MATCHES "^- (.+)")
    set(item "${heading} ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  +(.+)")
    string(APPEND item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT item STREQUAL "")
  zento_add_item("${item}")
endif()
if(items STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no items for version ${CPACK_PACKAGE_VERSION}")
endif()
# The entry's date, from which two builds of one commit give the same
# package byte for byte: SOURCE_DATE_EPOCH where it is set, else the time of
# the last commit of the source tree, else (outside a git checkout of it)
# the time CHANGELOG.md was last changed, which an unpacked archive keeps.
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH where it is set.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(epoch "")
  execute_process(COMMAND git -C "${source_dir}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND top STREQUAL source_dir)
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${source_dir}/CHANGELOG.md" epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
get_filename_component(docdir ${human_changelog} DIRECTORY)
file(WRITE ${docdir}/changelog
     "zento (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n${items}\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
zento_gzip(${docdir}/changelog)
file(REMOVE ${human_changelog})

file(GLOB documents ${docdir}/*)
foreach(document IN LISTS documents)
  file(SIZE ${document} size)
  if(size GREATER 4096 AND NOT document MATCHES "/copyright$" AND NOT document MATCHES "\\.gz$")
    zento_gzip(${document})
  endif()
endforeach()

# lintian counts only read() among the functions of this program that glibc
# can check (it ignores memcpy, which is checked), and read() gets its buffer
# through the system layer, with a size known only at run time, so no call
# can be checked at compile time. .ci/run checks instead that the program
# calls checked functions.
get_filename_component(sharedir ${docdir}/../.. ABSOLUTE)
file(WRITE ${sharedir}/lintian/overrides/zento
     "# read() gets its buffer through the system layer, its size known only\n"
     "# at run time; the program's other checked calls (__memcpy_chk) show\n"
     "# that it is built with _FORTIFY_SOURCE.\n"
     "zento: hardening-no-fortify-functions [usr/bin/zento]\n")
