// The failure report, and the end of the run as the console and the text
// files see it: they are given a RunEnd when they are made or opened, and
// end the run through it, never knowing what else the run holds.
#ifndef ZENTO_TEXTIO_FAILURE_REPORT_H_
#define ZENTO_TEXTIO_FAILURE_REPORT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system.h"
#include "textio/failure.h"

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

// How a run ends when an operation fails. TextIo is the one implementation: it
// holds what is open, which the end of the run closes.
class RunEnd {
 public:
  // Writes the failure report to standard error and ends the run with
  // status 1.
  [[noreturn]] virtual void Fail(Failure failure, Position position, Operation operation,
                                 std::string_view name) = 0;

  // The one place where a fault of the system becomes a failure report: the
  // operation of the given kind on the file `name` (as opened) failed at
  // `position`. No fault, no report.
  void FailOn(platform::Fault fault, Operation operation, std::string_view name,
              Position position) {
    if (fault != platform::Fault::kNone) [[unlikely]] {
      Fail(FailureOf(fault, operation), position, operation, name);
    }
  }
  // The same for the console's write, which stopped at byte `shown` of
  // everything the console was given, in a record shown by that operation.
  void FailOn(platform::Fault fault, Operation operation, std::string_view name, Position position,
              std::uint64_t shown) {
    if (fault != platform::Fault::kNone) [[unlikely]] {
      FailAtShown(shown, FailureOf(fault, operation), position, operation, name);
    }
  }

 protected:
  ~RunEnd() = default;
  // The run ends at the console's record holding byte `shown`, so each file
  // being written first takes back what it took in after that record was
  // shown; then as Fail.
  [[noreturn]] virtual void FailAtShown(std::uint64_t shown, Failure failure, Position position,
                                        Operation operation, std::string_view name) = 0;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_FAILURE_REPORT_H_
