// The end of the run as the console and the text files see it: they are
// given a RunEnd when they are made or opened, and end the run through it,
// never knowing what else the run holds.
#ifndef ZENTO_TEXTIO_RUN_END_H_
#define ZENTO_TEXTIO_RUN_END_H_

#include <cstdint>
#include <string_view>

#include "platform/system.h"
#include "textio/failure.h"

namespace zento::textio {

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

  // The removal of the old output list file `name`, opened at `opened_at`,
  // failed at `position`. A file that is gone already is no failure; one the
  // run must not remove (an input, or a file it cannot tell from one) ends
  // the run as a name already open, where it was opened; a protected one as
  // protected against deletion; any other fault as the step of the removal
  // that failed. The report names the file where the removal left it when it
  // could not be put back under its name.
  void FailOnRemoval(const platform::Removal& removal, std::string_view name, Position opened_at,
                     Position position) {
    if (removal.fault == platform::Fault::kNone || removal.fault == platform::Fault::kNotFound) {
      return;
    }
    std::string_view where = removal.left_at[0] != '\0' ? removal.left_at.data() : name;
    if (removal.fault == platform::Fault::kInUse) {
      Fail(Failure::kAlreadyOpen, opened_at, Operation::kOpen, where);
    }
    Fail(FailureOf(removal.fault, Operation::kClose), position, Operation::kClose, where);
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

#endif  // ZENTO_TEXTIO_RUN_END_H_
