# The Linux program starts with the C library alone. Most runs list one
# ordinary source, one process per file in a build, and such a run costs
# little more than its start: with the shared C++ runtime (libstdc++ and
# libgcc_s, and libm, which libstdc++ loads) the dynamic loader spent about
# 80 % of the run relocating and starting those libraries, for the ten or so
# symbols the program used of them.
#
# Two steps, each measured on its own (callgrind, whole process from exec to
# exit, the loader included; g++ 12, x86-64; `zento main.for main.err` of
# examples/, and a 2,000-line source with a message every 50 lines):
#
#   build                                      examples/  2,000 lines  faults  size
#   shared C++ runtime (as before)             1,813,000    1,992,000     136  133 KB
#   runtime linked in                            231,000      411,000      89  356 KB
#   linked in, no string_view::substr throw      225,000      404,000      88  243 KB
#   and the program without exceptions, RTTI
#     or thread-safe statics                     205,000      384,000      85  132 KB
#   cat -n main.for (the peer, C.UTF-8)          337,000    1,685,000      96
#
# (faults by /usr/bin/time -f %R, the fewest of five runs; bench/run.sh
# counts them and times 500 runs in a row of each against cat -n.)
#
# Linking the runtime in does nearly all of it; what remains of it then is
# the unwinder, the exception personality, type_info and the terminate
# handler (with stdio and malloc behind it), pulled in by the program's own
# unwind tables and type information alone. Without them the program takes
# only set_new_handler and the sized operator delete of a virtual destructor
# from libstdc++.a, needs no symbol of libgcc_s (nor of ld.so on x86-64;
# on ARM64 the stack protector's guard is ld.so's), and its .deb depends on
# libc6 alone. Neither step changes what the program does: it
# throws nothing, looks at no type and runs one thread; a failed allocation
# still ends the run through the new-handler (src/textio/io.cc).
#
# Without exceptions g++ gives the AVX2 kernel's LayOutLines other
# registers: 5 % more of its instructions on lines of 300 bytes, in the same
# CPU time (4,000,000 lines, 21 alternating pairs against the build with the
# shared runtime: 0.995 there, 0.992 on the base case).
#
# The C library stays shared, as Debian has its programs, and the flags stay
# off the tests' objects (zento_core): the tests end a run by throwing out of
# it through the program's code, and GoogleTest needs exceptions and RTTI.
# The program is therefore built from objects of its own; mixing the two
# kinds of object in one binary would let the linker keep either copy of an
# inline function, one without the landing pads a test's exception needs.

# zento_lean_program(<program> <library>): the program and the library it
# is built from are compiled without exceptions, RTTI and thread-safe
# statics, and the program takes what it needs of the C++ runtime and of
# libgcc into itself.
function(zento_lean_program program library)
  foreach(target IN ITEMS ${program} ${library})
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  endforeach()
  # --as-needed: no library is named that no symbol is taken from (libm),
  # whatever the toolchain's default.
  target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
endfunction()
