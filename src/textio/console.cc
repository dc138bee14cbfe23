#include "textio/console.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/io.h"
#include "textio/run_end.h"
#include "textio/text_file.h"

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

// The longest line movement and one console line of text.
constexpr std::size_t kLongestMovement = 6;
constexpr std::size_t kLongestShownRecord = kLongestMovement + kConsoleLineLength;

}  // namespace

std::string_view LineMovement(char control, bool line_open) {
  const ControlCharacter* entry = &kNextLine;
  for (const ControlCharacter& c : kControlCharacters) {
    if (c.control == control) entry = &c;
  }
  return line_open ? entry->when_line_open : entry->when_no_line_open;
}

ConsoleOut::ConsoleOut(platform::System& system)
    : system_(system), handle_(system.StandardHandle(platform::Stream::kOutput)) {
  collect_ = !system.IsTerminal(handle_);
}

inline char* ConsoleOut::Begin(Io& io, std::size_t room) {
  if (room > block_.size() - used_ || shown_count_ == shown_.size()) WriteOut(io);
  return block_.data() + used_;
}

inline void ConsoleOut::End(Io& io, std::size_t size, Position position, Operation operation,
                            const TextFile* file) {
  // After a failed write nothing more is sent: the bytes put there are
  // never counted in.
  if (failed_) return;
  used_ += size;
  shown_[shown_count_++] = {static_cast<std::uint32_t>(used_), position, operation, file,
                            ListingMark(io)};
  if (!collect_) WriteOut(io);
}

void ConsoleOut::Add(Io& io, std::string_view bytes, Position position, Operation operation,
                     const TextFile* file) {
  char* to = Begin(io, bytes.size());
  std::copy(bytes.begin(), bytes.end(), to);
  End(io, bytes.size(), position, operation, file);
}

void ConsoleOut::ShowText(Io& io, std::string_view text, Position position) {
  // Each record is a blank followed by at most one console line of the text;
  // when the text fills its last line exactly, an empty record follows.
  while (true) {
    std::size_t n = std::min(text.size(), kConsoleLineLength);
    std::string_view movement = LineMovement(' ', line_open_);
    char* record = Begin(io, kLongestShownRecord);
    std::copy(movement.begin(), movement.end(), record);
    std::copy_n(text.data(), n, record + movement.size());
    End(io, movement.size() + n, position, Operation::kWrite, nullptr);
    line_open_ = true;
    text.remove_prefix(n);
    if (n < kConsoleLineLength) break;
  }
}

void ConsoleOut::ShowEcho(Io& io, const LineField& line, std::size_t written, Position position) {
  // The echo of nearly every line is one console line: it is put together
  // in the block at once, the whole field copied at its fixed size and the
  // record cut to the line's written length. Its control character is a
  // blank, which writes the owed line end, if any, before it.
  if (written + 1 >= kConsoleLineLength) {
    ShowLongEcho(io, line, written, position);
    return;
  }
  char* record = Begin(io, 2 + 1 + line.size());
  std::size_t movement = line_open_ ? 2 : 0;
  record[0] = '\r';
  record[1] = '\n';
  record[movement] = ' ';
  std::memcpy(record + movement + 1, line.data(), line.size());
  End(io, movement + 1 + written, position, Operation::kWrite, nullptr);
  line_open_ = true;
}

void ConsoleOut::ShowLongEcho(Io& io, const LineField& line, std::size_t written,
                              Position position) {
  std::array<char, 81> text;
  text[0] = ' ';
  std::copy_n(line.begin(), written, text.begin() + 1);
  ShowText(io, {text.data(), written + 1}, position);
}

void ConsoleOut::PutRecord(Io& io, const TextFile& file, bool& line_open, std::string_view record,
                           Position position) {
  char control = record.empty() ? ' ' : record.front();
  std::string_view movement = LineMovement(control, line_open);
  if (!record.empty()) record.remove_prefix(1);
  // The first piece carries the line movement; a longer record follows in
  // pieces of the record buffer's size.
  std::size_t n = std::min(record.size(), kRecordBufferSize);
  char* piece = Begin(io, movement.size() + n);
  std::copy(movement.begin(), movement.end(), piece);
  std::copy_n(record.data(), n, piece + movement.size());
  End(io, movement.size() + n, position, Operation::kWrite, &file);
  for (record.remove_prefix(n); !record.empty(); record.remove_prefix(n)) {
    n = std::min(record.size(), kRecordBufferSize);
    Add(io, record.substr(0, n), position, Operation::kWrite, &file);
  }
  line_open = true;
}

void ConsoleOut::EndRecordLine(Io& io, const TextFile& file, Position position) {
  Add(io, "\r\n", position, Operation::kClose, &file);
}

void ConsoleOut::WriteDirect(Io& io, std::string_view bytes, Position position) {
  Add(io, bytes, position, Operation::kWrite, nullptr);
}

std::optional<std::string_view> ConsoleOut::ReadReply(Io& io, Position position) {
  WriteOut(io);
  platform::Handle input = system_.StandardHandle(platform::Stream::kInput);
  std::size_t kept = 0;
  bool any = false;
  // One byte at a time, so that replies piped in one per line are taken one
  // at a time; bytes past the reply's capacity can never be part of a name.
  while (true) {
    char c;
    platform::Transfer got = system_.Read(input, &c, 1);
    if (got.fault != platform::Fault::kNone) {
      FailOperation(io, got.fault, Operation::kRead, "CON", position);
    }
    if (got.count == 0) {
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (kept < reply_.size()) reply_[kept++] = c;
  }
  if (kept > 0 && reply_[kept - 1] == '\r') --kept;
  return std::string_view(reply_.data(), kept);
}

void ConsoleOut::WriteOut(Io& io) {
  if (failed_ || used_ == 0) return;
  platform::Transfer done = system_.Write(handle_, block_.data(), used_);
  std::size_t count = shown_count_;
  used_ = 0;
  shown_count_ = 0;
  if (done.fault == platform::Fault::kNone) return;
  // The record the system stopped in is the one whose write failed.
  const Shown* failed = std::find_if(shown_.begin(), shown_.begin() + count,
                                     [&](const Shown& s) { return s.end > done.count; });
  if (failed == shown_.begin() + count) failed = shown_.begin() + count - 1;
  Fail(io, *failed, done.fault);
}

void ConsoleOut::Fail(Io& io, const Shown& shown, platform::Fault fault) {
  failed_ = true;
  // The run ends at that record: what the listing wrote after it is undone.
  if (io.written != nullptr) io.written->writer.CutBack(shown.listing_mark);
  std::string_view name = shown.file != nullptr ? shown.file->name.view() : "CON";
  FailOperation(io, fault, shown.operation, name, shown.position);
}

void ConsoleOut::Close(Io& io) {
  if (line_open_) Add(io, "\r\n", Position::kEndOfRun, Operation::kClose, nullptr);
  WriteOut(io);
}

}  // namespace zento::textio
