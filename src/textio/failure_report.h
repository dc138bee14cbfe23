// The failure report: the bytes a failing operation leaves on standard error.
#ifndef ZENTO_TEXTIO_FAILURE_REPORT_H_
#define ZENTO_TEXTIO_FAILURE_REPORT_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "textio/failure.h"

namespace zento::textio {

// The failure report, byte for byte:
// CR LF, "zento(52) : run-time error F6416: OPEN(name)", CR LF, "- ", message, CR LF.
// Made in storage of its own, so that a run short of memory can still report.
// F6412's message names `name_limit`, the most characters the name could
// have where it was given.
class FailureReport {
 public:
  FailureReport(Failure failure, Position position, Operation operation, std::string_view name,
                std::size_t name_limit = kFieldNameLimit);
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  void Append(std::string_view text);
  void AppendNumber(int number, std::size_t digits);

  // The longest name as opened, in UTF-8, and the longest message.
  std::array<char, 1024> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_FAILURE_REPORT_H_
