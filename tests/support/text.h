// Small helpers for writing expected bytes. Like the rest of the expected
// bytes they use no GoogleTest, so that the fuzz targets share them.
#ifndef ZENTO_TESTS_SUPPORT_TEXT_H_
#define ZENTO_TESTS_SUPPORT_TEXT_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/failure_texts.h"
#include "support/reference.h"

namespace zento::testing {

// The lines, each followed by CR LF.
inline std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

// The usage text shown for fewer than three file names, with the stop line
// and the final line end.
inline constexpr std::string_view kUsageOutput =
    "ZENTO ERROR: insufficient number of arguments\r\n"
    " \r\n"
    "ZENTO syntax:\r\n"
    "   zento <fortran file> <error file> <output list file>\r\n"
    "where:\r\n"
    "   <fortran file>     = source file\r\n"
    "   <error file>       = file with error messages of compiler\r\n"
    "Create <error file> by adding eg. \">temp.out\" to the FL32 compilation command\r\n"
    "   <output list file> = list file as output by zento\r\n"
    " \r\n"
    "\r\n";

// What standard output ends with after a run that showed something on the
// console: the owed line end, the stop line, and the line end once more.
inline constexpr std::string_view kStopAfterOutput = "\r\n \r\n\r\n";
// ... and after a run that showed nothing.
inline constexpr std::string_view kStopAlone = " \r\n";

// The failure report a user sees on standard error, byte for byte, with the
// message the tests expect for the failure number.
inline std::string Report(int position, int failure, std::string_view operation,
                          std::string_view name) {
  return "\r\nzento(" + std::to_string(position) + ") : run-time error F" +
         std::to_string(failure) + ": " + std::string(operation) + "(" + std::string(name) +
         ")\r\n- " + std::string(ExpectedMessage(failure)) + "\r\n";
}

// F6412 for a name refused where it could have at most `limit` characters:
// its field's 64, or the 80 or 79 of a blank name's argument or reply.
inline std::string RefusedName(int position, std::string_view name, int limit) {
  return "\r\nzento(" + std::to_string(position) + ") : run-time error F6412: OPEN(" +
         std::string(name) + ")\r\n- the name is invalid here or longer than " +
         std::to_string(limit) + " characters\r\n";
}

using reference::NumberColumns;

}  // namespace zento::testing

#endif  // ZENTO_TESTS_SUPPORT_TEXT_H_
