# The hardening that Debian builds its programs with (dpkg-buildflags with
# hardening=+all): checked string and memory functions, a stack protector,
# a position-independent executable, and relocations resolved and made
# read-only at start-up. Only the Linux program gets them: the sanitizer and
# fuzz builds have checks of their own, and MinGW-w64 would need its libssp.
include(CheckPIESupported)
check_pie_supported()

# zento_harden(<program> [<library>...]): the program is linked hardened;
# it and the libraries it is built from are compiled hardened.
function(zento_harden program)
  foreach(target IN ITEMS ${program} ${ARGN})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # The checked functions need the optimiser (glibc warns without it, and
    # warnings are errors here), so the debug build goes without them.
    target_compile_options(${target} PRIVATE
      -fstack-protector-strong
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
  endforeach()
  target_link_options(${program} PRIVATE LINKER:-z,relro,-z,now)
endfunction()
