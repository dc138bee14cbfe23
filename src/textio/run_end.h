// The two ways a run ends: ExitRun, after closing what is open, and FailRun,
// after the failure report.
#ifndef ZENTO_TEXTIO_RUN_END_H_
#define ZENTO_TEXTIO_RUN_END_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/system.h"
#include "textio/failure.h"
#include "textio/io.h"

namespace zento::textio {

// The failure report, byte for byte:
// CR LF, "zento(52) : run-time error F6416: OPEN(name)", CR LF, "- ", message, CR LF.
// Made in storage of its own, so that a run short of memory can still report.
class FailureReport {
 public:
  FailureReport(Failure failure, Position position, Operation operation, std::string_view name);
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  void Append(std::string_view text);
  void AppendNumber(int number, std::size_t digits);

  // The longest name as opened, in UTF-8, and the longest message.
  std::array<char, 1024> bytes_{};
  std::size_t size_ = 0;
};

// Closes every file still open, in the order they were opened, then the
// console, and ends the process. A failure while closing is reported on its
// own, the remaining files are closed all the same, and the status is 1.
[[noreturn]] void ExitRun(Io& io, int status);

// Writes the failure report to standard error and ends the run with status 1.
[[noreturn]] void FailRun(Io& io, Failure failure, Position position, Operation operation,
                          std::string_view name);

// The one place where a fault of the system becomes a failure report: the
// operation of the given kind on the file `name` (as opened) failed at
// `position`.
[[noreturn]] void FailOperation(Io& io, platform::Fault fault, Operation operation,
                                std::string_view name, Position position);

// Takes the run's memory failures over: an allocation that fails ends the
// run with a failure report instead of an abort.
void ReportMemoryFailures(Io& io);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_RUN_END_H_
