// The failure numbers a run can end with and the message a user reads after
// each, as the tests expect them. The tests state these texts themselves, so
// that a message changed by mistake shows as a failing test.
#ifndef ZENTO_TESTS_SUPPORT_FAILURE_TEXTS_H_
#define ZENTO_TESTS_SUPPORT_FAILURE_TEXTS_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace zento::testing {

struct ExpectedFailureText {
  int failure;
  std::string_view message;
};

inline constexpr ExpectedFailureText kExpectedFailureTexts[] = {
    {6101, "invalid character in line number"},
    {6105, "more than 2147483647 lines in the fortran file"},
    {6302, "more than one radix mark '#' in line number"},
    {6303, "radix of line number outside 2 to 36"},
    {6404, "file is protected against deletion"},
    {6412, "the name is invalid here or longer than 64 characters"},
    {6413, "file already open as another file of this run"},
    {6414, "access denied: the file cannot be opened"},
    {6415, "the file to be created exists already"},
    {6416, "file, path or device not found"},
    {6417, "too many open files"},
    {6421, "write refused: access denied"},
    {6422, "disk full: no room to write"},
    {6500, "read error"},
    {6501, "standard input ended before a file name was given"},
    {6700, "not enough memory to start the run"},
};

// The message of the failure number; a number the table does not know is a
// mistake in the test.
inline std::string_view ExpectedMessage(int failure) {
  for (const ExpectedFailureText& entry : kExpectedFailureTexts) {
    if (entry.failure == failure) return entry.message;
  }
  throw std::invalid_argument("no expected message for F" + std::to_string(failure));
}

}  // namespace zento::testing

#endif  // ZENTO_TESTS_SUPPORT_FAILURE_TEXTS_H_
