#include "textio/console.h"

#include <algorithm>
#include <array>

#include "textio/run_end.h"

namespace zento::textio {
namespace {

// What a record's control character writes before the rest of the record.
struct ControlCharacter {
  char control;
  std::string_view when_line_open;
  std::string_view when_no_line_open;
};

constexpr ControlCharacter kControlCharacters[] = {
    {'0', "\r\n\r\n", "\r\n"},            // an empty line before this one
    {'1', "\r\n\f\b \r", "\r\n\f\b \r"},  // a new page
    {'+', "\r", "\r"},                    // over the line before
};
// A blank, and every character not in the table: the next line.
constexpr ControlCharacter kNextLine = {' ', "\r\n", ""};

[[noreturn]] void FailOutput(Io& io, platform::Fault fault, Position position) {
  io.output_failed = true;
  FailRun(io, WriteFailure(fault), position, Operation::kWrite, "CON");
}

}  // namespace

std::string_view LineMovement(char control, bool line_open) {
  const ControlCharacter* entry = &kNextLine;
  for (const ControlCharacter& c : kControlCharacters) {
    if (c.control == control) entry = &c;
  }
  return line_open ? entry->when_line_open : entry->when_no_line_open;
}

platform::Fault PutRecord(platform::System& system, BlockWriter& out, bool& line_open,
                          std::string_view record) {
  char control = record.empty() ? ' ' : record.front();
  platform::Fault fault = out.Put(system, LineMovement(control, line_open));
  if (fault == platform::Fault::kNone && record.size() > 1) {
    fault = out.Put(system, record.substr(1));
  }
  if (fault == platform::Fault::kNone) line_open = true;
  return fault;
}

platform::Fault EndStandardRecord(Io& io) {
  return io.collect_output ? platform::Fault::kNone : io.standard_output.Flush(io.system);
}

void ShowText(Io& io, std::string_view text, Position position) {
  // Each record is a blank followed by at most one console line of the text;
  // when the text fills its last line exactly, an empty record follows.
  std::array<char, kConsoleLineLength + 1> record;
  record[0] = ' ';
  while (true) {
    std::size_t n = std::min(text.size(), kConsoleLineLength);
    std::copy_n(text.data(), n, record.begin() + 1);
    platform::Fault fault =
        PutRecord(io.system, io.standard_output, io.console.line_open, {record.data(), n + 1});
    if (fault == platform::Fault::kNone) fault = EndStandardRecord(io);
    if (fault != platform::Fault::kNone) FailOutput(io, fault, position);
    text.remove_prefix(n);
    if (n < kConsoleLineLength) break;
  }
}

void WriteDirect(Io& io, std::string_view bytes, Position position) {
  platform::Fault fault = io.standard_output.Put(io.system, bytes);
  if (fault == platform::Fault::kNone) fault = EndStandardRecord(io);
  if (fault != platform::Fault::kNone) FailOutput(io, fault, position);
}

void FlushStandardOutput(Io& io, Position position) {
  platform::Fault fault = io.standard_output.Flush(io.system);
  if (fault != platform::Fault::kNone) FailOutput(io, fault, position);
}

Io::Io(platform::System& system) : system(system) {
  platform::Handle out = system.StandardHandle(platform::Stream::kOutput);
  collect_output = !system.IsTerminal(out);
  standard_output.Attach(out, collect_output ? kCollectedOutputSize : kConsoleRecordSize);
}

}  // namespace zento::textio
