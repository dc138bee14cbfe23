#include "textio/console.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/block_writer.h"
#include "textio/record.h"

namespace zento::textio {

ConsoleOut::ConsoleOut(platform::System& system, RunEnd& end)
    : system_(system), end_(end), handle_(system.StandardHandle(platform::Stream::kOutput)) {
  collect_ = !system.IsTerminal(handle_);
}

inline char* ConsoleOut::Begin(std::size_t room) {
  if (room > block_.size() - used_ || shown_count_ == shown_.size()) WriteOut();
  return block_.data() + used_;
}

inline void ConsoleOut::End(std::size_t size, Position position, Operation operation,
                            std::string_view name) {
  echo_position_.reset();
  // After a failed write nothing more is sent: the bytes put there are
  // never counted in.
  if (failed_) return;
  const ShownRun* last = shown_count_ == 0 ? nullptr : &shown_[shown_count_ - 1];
  if (last == nullptr || position != last->position || operation != last->operation ||
      name.data() != last->name.data()) {
    shown_[shown_count_++] = {static_cast<std::uint32_t>(used_), position, operation, name};
  }
  used_ += size;
  if (!collect_) WriteOut();
}

inline void ConsoleOut::Put(std::string_view movement, std::string_view text, Position position,
                            Operation operation, std::string_view name) {
  char* to = Begin(movement.size() + text.size());
  std::copy(movement.begin(), movement.end(), to);
  CopyShort(to + movement.size(), text.data(), text.size());
  End(movement.size() + text.size(), position, operation, name);
}

void ConsoleOut::Add(std::string_view bytes, Position position, Operation operation,
                     std::string_view name) {
  char* to = Begin(bytes.size());
  std::copy(bytes.begin(), bytes.end(), to);
  End(bytes.size(), position, operation, name);
}

void ConsoleOut::ShowText(std::string_view text, Position position) {
  // Each record is a blank followed by at most one console line of the text;
  // when the text fills its last line exactly, an empty record follows.
  while (true) {
    std::size_t n = std::min(text.size(), kConsoleLineLength);
    OutputRecord(' ', text.substr(0, n), line_open_, [&](auto movement, auto piece) {
      Put(movement, piece, position, Operation::kWrite, kConsoleName);
    });
    line_open_ = true;
    text.remove_prefix(n);
    if (n < kConsoleLineLength) break;
  }
  NoteEchoes(position);
}

void ConsoleOut::NoteEchoes(Position position) {
  // A failed write, or one for every record, leaves no run behind.
  if (collect_ && !failed_ && shown_count_ < shown_.size()) echo_position_ = position;
}

void ConsoleOut::ShowEchoThroughBlock(const LineField& line, std::size_t written,
                                      Position position) {
  // The echo of nearly every line is one console line: the record of a
  // blank control character and the text ShowText would be given, a blank
  // and the line. It is put together in the block at once: the line movement
  // a blank selects, the blank, and the whole field copied at its fixed size,
  // the record then cut to the line's written length.
  if (written >= kSplitEcho) {
    ShowLongEcho(line, written, position);
    return;
  }
  std::string_view movement = line_open_ ? kNextLine.when_line_open : kNextLine.when_no_line_open;
  char* to = Begin(kNextLine.when_line_open.size() + 1 + line.size());
  std::memcpy(to, kNextLine.when_line_open.data(), kNextLine.when_line_open.size());
  to[movement.size()] = ' ';
  std::memcpy(to + movement.size() + 1, line.data(), line.size());
  End(movement.size() + 1 + written, position, Operation::kWrite, kConsoleName);
  line_open_ = true;
  NoteEchoes(position);
}

void ConsoleOut::ShowLongEcho(const LineField& line, std::size_t written, Position position) {
  std::array<char, kLineFieldLength + 1> text;
  text[0] = ' ';
  std::copy_n(line.begin(), written, text.begin() + 1);
  ShowText({text.data(), written + 1}, position);
}

void ConsoleOut::PutRecord(std::string_view record, bool line_open, std::string_view name,
                           Position position) {
  OutputRecord(record, line_open, [&](auto movement, auto piece) {
    Put(movement, piece, position, Operation::kWrite, name);
  });
}

void ConsoleOut::EndLine(std::string_view name, Position position) {
  Add("\r\n", position, Operation::kClose, name);
}

void ConsoleOut::WriteDirect(std::string_view bytes, Position position) {
  Add(bytes, position, Operation::kWrite, kConsoleName);
}

std::optional<Reply> ConsoleOut::ReadReply(Position position) {
  WriteOut();
  platform::Handle input = system_.StandardHandle(platform::Stream::kInput);
  std::size_t kept = 0;
  bool any = false;
  Reply reply;
  // A CR past the bytes kept, which counts only if the line goes on.
  bool carriage_return = false;
  // One byte at a time, so that replies piped in one per line are taken one
  // at a time. Bytes past the reply's capacity can never be part of a name;
  // of them, only whether any is not a blank is kept.
  while (true) {
    char c;
    platform::Transfer got = system_.Read(input, &c, 1);
    end_.FailOn(got.fault, Operation::kRead, kConsoleName, position);
    if (got.count == 0) {
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (kept < reply_.size()) {
      reply_[kept++] = c;
      continue;
    }
    reply.longer = reply.longer || carriage_return || (c != ' ' && c != '\r');
    carriage_return = c == '\r';
  }
  if (kept > 0 && reply_[kept - 1] == '\r' && !reply.longer) --kept;
  reply.kept = std::string_view(reply_.data(), kept);
  return reply;
}

void ConsoleOut::WriteOut() {
  if (failed_ || used_ == 0) return;
  platform::Transfer done = system_.Write(handle_, block_.data(), used_);
  std::uint64_t start = written_;
  std::size_t size = used_;
  std::size_t count = shown_count_;
  written_ += used_;
  used_ = 0;
  shown_count_ = 0;
  echo_position_.reset();
  if (done.fault == platform::Fault::kNone) return;
  // The record the system stopped in is the one whose write failed.
  std::size_t stopped = std::min(done.count, size - 1);
  const ShownRun* run = shown_.begin() + count - 1;
  while (run != shown_.begin() && run->begin > stopped) --run;
  failed_ = true;
  end_.FailOn(done.fault, run->operation, run->name, run->position, start + stopped);
}

void ConsoleOut::Close() {
  if (line_open_) Add("\r\n", Position::kEndOfRun, Operation::kClose, kConsoleName);
  WriteOut();
}

}  // namespace zento::textio
