# cmake -DGROFF=groff -DPAGE=zento.1 -DTEXT=zento.txt -P render_manual.cmake
#
# Renders the manual page as plain ASCII text (no bold or underline by
# overstriking, no escape sequences) with CR LF line ends.
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
