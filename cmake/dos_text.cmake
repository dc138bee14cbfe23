# cmake -DIN=file -DOUT=file.txt [-DPROJECT_VERSION=1.0.0] -P dos_text.cmake
#
# Writes a text file of the source tree as Windows users read it: with CR LF
# line ends, and @PROJECT_VERSION@ filled in.
file(READ ${IN} text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
