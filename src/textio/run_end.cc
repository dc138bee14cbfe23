#include "textio/run_end.h"

#include <algorithm>
#include <new>

#include "textio/text_file.h"

namespace zento::textio {
namespace {

Io* memory_failure_io = nullptr;

void FailForMemory() {
  // Nothing of the run's own is allocated once it has started, so this is
  // the start of the run; the report itself needs no memory.
  std::set_new_handler(nullptr);
  FailRun(*memory_failure_io, Failure::kNoMemory, Position::kStartOfRun, Operation::kOpen,
          "memory");
}

}  // namespace

FailureReport::FailureReport(Failure failure, Position position, Operation operation,
                             std::string_view name) {
  Append("\r\n");
  Append(kProgramTextName);
  Append("(");
  AppendNumber(static_cast<int>(position), 1);
  Append(") : run-time error F");
  AppendNumber(static_cast<int>(failure), 4);
  Append(OperationText(operation));
  Append(name);
  Append(")\r\n- ");
  Append(FailureMessage(failure));
  Append("\r\n");
}

void FailureReport::Append(std::string_view text) {
  std::size_t n = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.data(), n, bytes_.data() + size_);
  size_ += n;
}

void FailureReport::AppendNumber(int number, std::size_t digits) {
  std::array<char, 12> text{};
  std::size_t n = 0;
  for (auto value = static_cast<unsigned>(number); value != 0 || n < digits; value /= 10) {
    text[n++] = static_cast<char>('0' + value % 10);
  }
  std::reverse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  Append({text.data(), n});
}

void ExitRun(Io& io, int status) {
  // What the console holds was shown before anything the closing writes.
  io.console.WriteOut(io);
  while (io.open_count > 0)
    CloseText(io, *io.open_files[0], Disposal::kKeep, Position::kCloseListFile);
  io.console.Close(io);
  io.system.Exit(status);
}

void FailRun(Io& io, Failure failure, Position position, Operation operation,
             std::string_view name) {
  // Whatever the console has collected comes first, as it would have on a
  // terminal; if that write fails, the run ended there and this report is
  // never reached. A report that cannot be written cannot be reported.
  io.console.WriteOut(io);
  FailureReport report(failure, position, operation, name);
  (void)io.system.Write(io.system.StandardHandle(platform::Stream::kError), report.view().data(),
                        report.view().size());
  ExitRun(io, 1);
}

void FailOperation(Io& io, platform::Fault fault, Operation operation, std::string_view name,
                   Position position) {
  FailRun(io, FailureOf(fault, operation), position, operation, name);
}

void ReportMemoryFailures(Io& io) {
  memory_failure_io = &io;
  std::set_new_handler(FailForMemory);
}

}  // namespace zento::textio
