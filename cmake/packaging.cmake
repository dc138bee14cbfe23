# What `cmake --install` puts where, and the packages CPack makes of it:
# a .deb on Linux (cpack -G DEB), a .zip on Windows (cpack -G ZIP).

set(ZENTO_CONTACT "The ZENTO developers <zento@example.org>")

if(WIN32)
  # A Windows user unpacks the .zip and finds the program, a short README,
  # the licence and the manual side by side, the texts with CR LF line ends.
  install(TARGETS zento RUNTIME DESTINATION .)
  set(ZENTO_DOS_TEXTS "")
  foreach(pair IN ITEMS "doc/README.txt:README.txt" "LICENSE:LICENSE.txt")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 text)
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${text}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source}
              -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${text} -DPROJECT_VERSION=${PROJECT_VERSION}
              -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
      COMMENT "Writing ${text} with CR LF line ends")
    list(APPEND ZENTO_DOS_TEXTS ${CMAKE_CURRENT_BINARY_DIR}/${text})
  endforeach()
  add_custom_target(zento_dos_texts ALL DEPENDS ${ZENTO_DOS_TEXTS})
  install(FILES ${ZENTO_DOS_TEXTS} DESTINATION .)
else()
  install(TARGETS zento RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # strip keeps the compilers' version notes (.comment), which the program
  # does not need; Debian's packages leave them out.
  if(CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zento\"
                    COMMAND_ERROR_IS_FATAL ANY)")
  endif()
  install(FILES doc/zento.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian keeps the licence of a package under this name, in its
  # machine-readable form: a header, then the files, their copyright and
  # their licence, whose text is LICENSE's, each line indented by one blank
  # and an empty line written as " .". MIT's text is Debian's "Expat".
  file(STRINGS LICENSE licence_lines)
  set(copyright_holders "")
  set(licence_text "")
  foreach(line IN LISTS licence_lines)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(copyright_holders "${CMAKE_MATCH_1}")
    elseif(copyright_holders STREQUAL "" OR line MATCHES "^MIT License$")
      continue()
    elseif(line STREQUAL "")
      string(APPEND licence_text " .\n")
    else()
      string(APPEND licence_text " ${line}\n")
    endif()
  endforeach()
  if(copyright_holders STREQUAL "")
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\"")
  endif()
  # The licence text begins after the empty line below the copyright line.
  string(REGEX REPLACE "^ \\.\n" "" licence_text "${licence_text}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: zento\n"
       "Upstream-Contact: ${ZENTO_CONTACT}\n"
       "\n"
       "Files: *\n"
       "Copyright: ${copyright_holders}\n"
       "License: Expat\n"
       "${licence_text}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The plain-text manual of the Windows package, rendered from the manual page
# with groff when the program is built, with CR LF line ends.
if(WIN32)
  find_program(ZENTO_GROFF groff)
  if(ZENTO_GROFF)
    set(ZENTO_TEXT_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/zento.txt)
    add_custom_command(
      OUTPUT ${ZENTO_TEXT_MANUAL}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${ZENTO_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/doc/zento.1
              -DTEXT=${ZENTO_TEXT_MANUAL} -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/zento.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      COMMENT "Rendering the manual as plain text")
    add_custom_target(zento_text_manual ALL DEPENDS ${ZENTO_TEXT_MANUAL})
    install(FILES ${ZENTO_TEXT_MANUAL} DESTINATION .)
  else()
    message(WARNING "groff not found (Debian: groff-base); the package has no plain-text manual")
  endif()
endif()

set(CPACK_PACKAGE_NAME zento)
set(CPACK_PACKAGE_VENDOR "The ZENTO developers")
set(CPACK_PACKAGE_CONTACT "${ZENTO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # zento-<version>-win64.zip or, from the 32-bit build, -win32.zip.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg would name the build machine's architecture; a cross build's
  # package is for the machine it was built for.
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
      message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
  endif()
  # CPack puts the summary above it as the first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "zento makes a compiler listing of a Fortran source program: every line of
the source, numbered from 1, with each message of the FL32 compiler placed
directly after the line that it names. It keeps the conventions of DOS:
CR LF line ends, console records led by a control character, and numbered
failure reports.")
  find_program(ZENTO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ZENTO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    # What dpkg-shlibdeps gives for this program on Debian 12: the C library
    # alone, since the program takes in what it uses of the C++ runtime
    # (cmake/lean_program.cmake).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
  endif()
  # Debian keeps manual pages compressed, and its own form of the changelog.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake)
endif()

include(CPack)
