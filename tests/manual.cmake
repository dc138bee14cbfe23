# The manual page: every failure the program can report is explained in it,
# and groff reads it without a warning.
zento_test(manual_tests manual_test.cc)
target_compile_definitions(manual_tests PRIVATE
  ZENTO_MANUAL_PAGE="${PROJECT_SOURCE_DIR}/doc/zento.1")

find_program(ZENTO_GROFF_CHECK groff)
if(ZENTO_GROFF_CHECK)
  add_test(NAME manual_page_reads_cleanly
    COMMAND sh -c "out=$(\"$0\" -man -ww -z \"$1\" 2>&1) && test -z \"$out\" || { echo \"$out\"; exit 1; }"
            ${ZENTO_GROFF_CHECK} ${PROJECT_SOURCE_DIR}/doc/zento.1)
endif()
