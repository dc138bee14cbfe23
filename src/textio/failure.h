// The failure numbers, their messages and the position numbers that a
// failure report names. One table each, in one place.
#ifndef ZENTO_TEXTIO_FAILURE_H_
#define ZENTO_TEXTIO_FAILURE_H_

#include <cstddef>
#include <string_view>

#include "platform/system.h"

namespace zento::textio {

// The name that stands for ZENTO's program text in the position prefix of a
// failure report: "zento(52) : run-time error F6416: ...".
inline constexpr std::string_view kProgramTextName = "zento";

enum class Failure : int {
  kProtectedAgainstDeletion = 6404,
  kOpenRejected = 6412,
  kAlreadyOpen = 6413,
  kAccessDenied = 6414,
  kAlreadyExists = 6415,
  kNotFound = 6416,
  kTooManyOpenFiles = 6417,
  kWriteRefused = 6421,
  kDiskFull = 6422,
  kReadError = 6500,
  kBadCharacterInNumber = 6101,
  kSecondRadixMark = 6302,
  kRadixOutOfRange = 6303,
  // Conditions of this program's own, numbered beside their nearest kin.
  kLineCountOverflow = 6105,
  kInputExhausted = 6501,
  kNoMemory = 6700,
};

// F6412 for a name refused as too long, or rejected by the system, says the
// most characters that a name could have where it was given: a file name
// field's 64, or the more that a blank name may take from an argument or a
// reply at the file-name prompt. Its message is this text, the limit and
// " characters"; the table holds it with the field's limit.
inline constexpr std::size_t kFieldNameLimit = 64;
inline constexpr std::string_view kRejectedNameText = "the name is invalid here or longer than ";

struct FailureText {
  Failure failure;
  std::string_view message;
};

inline constexpr FailureText kFailureTexts[] = {
    {Failure::kProtectedAgainstDeletion, "file is protected against deletion"},
    {Failure::kOpenRejected, "the name is invalid here or longer than 64 characters"},
    {Failure::kAlreadyOpen, "file already open as another file of this run"},
    {Failure::kAccessDenied, "access denied: the file cannot be opened"},
    {Failure::kAlreadyExists, "the file to be created exists already"},
    {Failure::kNotFound, "file, path or device not found"},
    {Failure::kTooManyOpenFiles, "too many open files"},
    {Failure::kWriteRefused, "write refused: access denied"},
    {Failure::kDiskFull, "disk full: no room to write"},
    {Failure::kReadError, "read error"},
    {Failure::kBadCharacterInNumber, "invalid character in line number"},
    {Failure::kSecondRadixMark, "more than one radix mark '#' in line number"},
    {Failure::kRadixOutOfRange, "radix of line number outside 2 to 36"},
    {Failure::kLineCountOverflow, "more than 2147483647 lines in the fortran file"},
    {Failure::kInputExhausted, "standard input ended before a file name was given"},
    {Failure::kNoMemory, "not enough memory to start the run"},
};

std::string_view FailureMessage(Failure failure);

// The table's F6412 is the report's words with the field's limit.
static_assert([] {
  for (const FailureText& entry : kFailureTexts) {
    if (entry.failure == Failure::kOpenRejected) {
      return entry.message.starts_with(kRejectedNameText) &&
             entry.message.substr(kRejectedNameText.size()) == "64 characters" &&
             kFieldNameLimit == 64;
    }
  }
  return false;
}());

enum class Operation { kOpen, kClose, kRead, kWrite };

// The failure a system fault gives for an operation of each kind.
Failure FailureOf(platform::Fault fault, Operation operation);

inline constexpr std::string_view OperationText(Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return ": OPEN(";
    case Operation::kClose:
      return ": CLOSE(";
    case Operation::kRead:
      return ": READ(";
    case Operation::kWrite:
      return ": WRITE(";
  }
  return ": ";
}

// Where in ZENTO's program text an operation stands; a failure report names
// the position of the operation that failed.
enum class Position : int {
  // The run takes what memory it needs before it does anything else.
  kStartOfRun = 1,
  kShowUsage1 = 25,
  kShowUsage2 = 26,
  kShowUsage3 = 27,
  kShowUsage4 = 28,
  kShowUsage5 = 30,
  kShowUsage6 = 31,
  kShowUsage7 = 32,
  kShowUsage8 = 34,
  kShowUsage9 = 37,
  kOpenFortranFile = 52,
  kOpenErrorFile = 56,
  kOpenOldListFile = 62,
  kDeleteOldListFile = 63,
  kCreateListFile = 65,
  kReadFirstErrorLine = 77,
  kShowFirstErrorLine = 78,
  kReadFirstLineNumber = 85,
  kReadSourceLine = 90,
  kWriteListingLine = 94,
  kWriteMessageLine = 100,
  kReadErrorLine = 106,
  kShowErrorLine = 107,
  kReadLineNumber = 113,
  // Closing the inputs cannot fail; the positions stand for completeness.
  kCloseFortranFile = 131,
  kCloseErrorFile = 132,
  kCloseListFile = 133,
  // The stop line and the console's last line end, after everything else.
  kEndOfRun = 134,
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_FAILURE_H_
