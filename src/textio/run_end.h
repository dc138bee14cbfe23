// The two ways a run ends: ExitRun, after closing what is open, and FailRun,
// after the failure report. Both are TextIo's; these are the names the run and
// the listing know them by.
#ifndef ZENTO_TEXTIO_RUN_END_H_
#define ZENTO_TEXTIO_RUN_END_H_

#include <string_view>

#include "textio/failure.h"
#include "textio/failure_report.h"
#include "textio/io.h"

namespace zento::textio {

// Closes every file still open, in the order they were opened, then the
// console, and ends the process.
[[noreturn]] inline void ExitRun(TextIo& io, int status) {
  io.Exit(status);
}

// Writes the failure report to standard error and ends the run with status 1.
[[noreturn]] inline void FailRun(TextIo& io, Failure failure, Position position,
                                 Operation operation, std::string_view name) {
  io.Fail(failure, position, operation, name);
}

// Takes the run's memory failures over: an allocation that fails ends the
// run with a failure report instead of an abort.
void ReportMemoryFailures(TextIo& io);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_RUN_END_H_
