#include "textio/run_end.h"

#include "textio/text_file.h"

namespace zento::textio {
namespace {

void WriteReport(Io& io, Failure failure, Position position, Operation operation,
                 std::string_view name) {
  // Whatever the console has collected comes first, as it would have on a
  // terminal. Neither write can be reported if it fails: this is the report.
  if (!io.output_failed) (void)io.standard_output.Flush(io.system);
  std::string report = FailureReport(failure, position, operation, name);
  (void)io.system.Write(io.system.StandardHandle(platform::Stream::kError), report.data(),
                        report.size());
}

}  // namespace

std::string FailureReport(Failure failure, Position position, Operation operation,
                          std::string_view name) {
  std::string number = std::to_string(static_cast<int>(failure));
  number.insert(0, number.size() < 4 ? 4 - number.size() : 0, '0');
  std::string report = "\r\n";
  report.append(kProgramTextName)
      .append("(")
      .append(std::to_string(static_cast<int>(position)))
      .append(") : run-time error F")
      .append(number)
      .append(OperationText(operation))
      .append(name)
      .append(")\r\n- ")
      .append(FailureMessage(failure))
      .append("\r\n");
  return report;
}

void ExitRun(Io& io, int status) {
  while (io.open_count > 0) {
    TextFile& file = *io.open_files[0];
    if (std::optional<Failure> failure = CloseFile(io, file, Disposal::kKeep)) {
      WriteReport(io, *failure, Position::kCloseListFile, Operation::kClose, file.name.view());
      status = 1;
    }
  }
  platform::Fault fault = platform::Fault::kNone;
  if (io.output_failed) io.system.Exit(status);
  if (io.console.line_open) fault = io.standard_output.Put(io.system, "\r\n");
  if (fault == platform::Fault::kNone) fault = io.standard_output.Flush(io.system);
  if (fault != platform::Fault::kNone) {
    WriteReport(io, WriteFailure(fault), Position::kEndOfRun, Operation::kClose, "CON");
    status = 1;
  }
  io.system.Exit(status);
}

void FailRun(Io& io, Failure failure, Position position, Operation operation,
             std::string_view name) {
  WriteReport(io, failure, position, operation, name);
  ExitRun(io, 1);
}

}  // namespace zento::textio
