// The two ways a run ends: ExitRun, after closing what is open, and FailRun,
// after the failure report.
#ifndef ZENTO_TEXTIO_RUN_END_H_
#define ZENTO_TEXTIO_RUN_END_H_

#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/io.h"

namespace zento::textio {

// The failure report, byte for byte:
// CR LF, "zento(52) : run-time error F6416: OPEN(name)", CR LF, "- ", message, CR LF.
std::string FailureReport(Failure failure, Position position, Operation operation,
                          std::string_view name);

// Closes every file still open, in the order they were opened, then the
// console, and ends the process. A failure while closing is reported on its
// own and the status becomes 1.
[[noreturn]] void ExitRun(Io& io, int status);

// Writes the failure report to standard error and ends the run with status 1.
[[noreturn]] void FailRun(Io& io, Failure failure, Position position, Operation operation,
                          std::string_view name);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_RUN_END_H_
