#include "textio/text_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "textio/line_kernel.h"
#include "textio/record.h"

namespace zento::textio {
namespace {

// Ctrl-Z ended a text file under DOS, and NUL bytes pad files that were
// preallocated; a run of them that reaches the end of the file is not content.
bool IsEndFiller(char c) {
  return c == '\x1a' || c == '\0';
}

// Stores a line's bytes up to the field's length or to the first CR, which
// ends the text that reaches the field.
std::size_t StoreText(char* field, std::size_t stored, const char* bytes, std::size_t count) {
  std::size_t n = std::min(count, kLineFieldLength - stored);
  const void* cr = std::memchr(bytes, '\r', n);
  if (cr != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
  std::memcpy(field + stored, bytes, n);
  return n;
}

// One line of a file being read, put together from the pieces of it that the
// blocks hold (most lines are one piece), so that the caller's field stays as
// it was if the file ends before the line turns out to exist. Between pieces:
//
// - text[0, stored) is the line's text so far: its bytes from the start of the
//   line, stopped at the first CR or after 80 characters.
// - storing: neither has happened yet, so the next piece's bytes go on with
//   the text.
// - has_content: the line so far holds a byte other than Ctrl-Z or NUL.
// - length_at_file_end: the length the text would have if the file ended
//   now, where the content of the file stops before the run of Ctrl-Z and
//   NUL bytes that reaches its end: the stored characters up to and
//   including the line's last byte that is neither (stored itself when that
//   byte lies past the text).
struct LineAssembly {
  LineField text;
  std::size_t stored = 0;
  bool storing = true;
  bool has_content = false;
  std::size_t length_at_file_end = 0;

  void Add(const char* bytes, std::size_t count) {
    std::size_t before = stored;
    std::size_t taken = 0;
    if (storing) {
      taken = StoreText(text.data(), stored, bytes, count);
      stored += taken;
      storing = taken == count && stored < kLineFieldLength;
    }
    const char* last = bytes + count;
    while (last > bytes && IsEndFiller(last[-1])) --last;
    if (last == bytes) return;
    has_content = true;
    std::size_t through = static_cast<std::size_t>(last - bytes);
    length_at_file_end = through <= taken ? before + through : stored;
  }

  // The field by the line rules: the text, then blanks.
  void Fill(LineField& field, std::size_t length) const {
    std::memcpy(field.data(), text.data(), length);
    std::memset(field.data() + length, ' ', kLineFieldLength - length);
  }
};

}  // namespace

void TextFile::Open(platform::System& system, ConsoleOut& console, RunEnd& end,
                    const Opening& opening) {
  system_ = &system;
  console_ = &console;
  end_ = &end;
  name_ = opening.name;
  handle_ = opening.handle;
  id_ = opening.id;
  opened_at_ = opening.position;
  device_ = opening.device;
  writing_ = opening.mode == OpenMode::kCreate || opening.mode == OpenMode::kInPlace;
  created_ = opening.mode == OpenMode::kCreate && !device_;
  line_open_ = false;
  at_end_ = false;
  position_ = 0;
  filled_ = 0;
  first_block_ = true;
  block_size_ = std::min(opening.block_size, kBlockSize);
  written_ = 0;
  reserved_ = 0;
  // Made without filling their arrays: only what is used of them is touched.
  if (writing_) {
    new (&side_.marks) ConsoleMarks;
  } else {
    new (&side_.utf16) Utf16Input<kBlockSize>;
  }
  if (writing_ && device_ != platform::Device::kStandardOutput) {
    writer_.Attach(buffer_.data(), device_ ? kRecordBufferSize : block_size_);
  }
}

// Reads the next block; false at the end of the file.
bool TextFile::ReadBlock(Position position) {
  // Reading a device is reading what the user types: what the console
  // shows comes first.
  if (device_) console_->WriteOut();
  auto read = [this, position](char* to, std::size_t size) {
    platform::Transfer got = system_->Read(handle_, to, size);
    end_->FailOn(got.fault, Operation::kRead, name_.view(), position);
    return got.count;
  };
  std::span<char> block(buffer_.data(), block_size_);
  position_ = 0;
  if (side_.utf16.active()) [[unlikely]] {
    filled_ = side_.utf16.Fill(block, read);
  } else {
    filled_ = read(block.data(), block.size());
    // Only the start of a file marks it as UTF-16; from then on its blocks
    // are the UTF-8 text.
    if (first_block_ && side_.utf16.Begin(buffer_, filled_, read)) [[unlikely]]
      filled_ = side_.utf16.Fill(block, read);
  }
  first_block_ = false;
  if (filled_ == 0) at_end_ = true;
  return filled_ > 0;
}

// Every line the fast reading does not take (near a block's end, a lone CR,
// a long line), by the line rules: put together from the blocks it spans,
// most often just one.
bool TextFile::AssembleLine(LineField& field, Position position) {
  LineAssembly line;
  while (position_ < filled_ || ReadBlock(position)) {
    const char* begin = buffer_.data() + position_;
    std::size_t available = filled_ - position_;
    if (const void* lf = std::memchr(begin, '\n', available); lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
      line.Add(begin, length);
      position_ += length + 1;
      line.Fill(field, line.stored);
      return true;
    }
    line.Add(begin, available);
    position_ = filled_;
  }
  // The file has ended inside this line: its content ends before the run of
  // Ctrl-Z and NUL bytes that reaches the end of the file.
  if (!line.has_content) return false;
  line.Fill(field, line.length_at_file_end);
  return true;
}

bool TextFile::ReadLine(LineField& field, Position position) {
  if (at_end_) return false;
  if (position_ == filled_ && !ReadBlock(position)) return false;
  const char* begin = buffer_.data() + position_;
  std::size_t available = filled_ - position_;
  // The common line, as a kernel finds it; every other one by the rules.
  if (std::size_t taken = ActiveLineKernel().take_line(begin, begin + available, field.data());
      taken > 0) {
    position_ += taken;
    return true;
  }
  return AssembleLine(field, position);
}

// Writes out the file's block. The console's collected records were shown
// before any of it, and go first, wherever the file is: a console write
// that fails then always finds the records made after it still in the
// block, where they are taken back.
void TextFile::WriteOutBlock(Operation operation, Position position) {
  console_->WriteOut();
  if (writer_.used() == 0) return;
  // The closing's block is the last: nothing is set aside for it.
  if (created_ && operation == Operation::kWrite) ReserveAhead();
  platform::Transfer done = system_->Write(handle_, writer_.data(), writer_.used());
  written_ += done.count;
  writer_.Clear();
  if (done.fault != platform::Fault::kNone) [[unlikely]] {
    // Before the report: a failed closing's block ends the run inside the
    // closing, and no other closing of this file follows.
    GiveBackReserved();
    end_->FailOn(done.fault, operation, name_.view(), position);
  }
}

// The file system finds room for a growing file a page at a time as it is
// written; room set aside ahead in pieces saves most of that. The file's
// size stays what was written, so a run that is ended leaves no byte it did
// not write: the system gives the room back when a signal ends the run, and
// a run killed outright leaves at most one piece set aside past the end,
// which the next truncation or removal gives back.
void TextFile::ReserveAhead() {
  std::uint64_t end = written_ + writer_.used();
  while (end > reserved_) {
    std::uint64_t piece = std::clamp(reserved_, kFirstReserve, kLargestReserve);
    system_->Reserve(handle_, reserved_, piece);
    reserved_ += piece;
  }
}

// Room set aside past what was written goes back to the disk, once.
void TextFile::GiveBackReserved() {
  if (reserved_ == 0) return;
  system_->GiveBackRoom(handle_, written_);
  reserved_ = 0;
}

// Adds the bytes to the file's block, writing out every block that fills up.
void TextFile::PutBytes(std::string_view bytes, Position position) {
  while (!bytes.empty()) {
    bytes.remove_prefix(writer_.PutSome(bytes));
    if (writer_.full()) WriteOutBlock(Operation::kWrite, position);
  }
}

// A line written to a device is one record, handed on as soon as it is
// complete; one that names the console is one of the console's records.
void TextFile::WriteRecord(std::string_view record, Position position) {
  if (device_ == platform::Device::kStandardOutput) {
    console_->PutRecord(record, line_open_, name_.view(), position);
  } else {
    // Made after every record the console has been given: should the
    // console's write before it fail, the record is taken back.
    side_.marks.Note(*console_, held());
    OutputRecord(record, line_open_, [&](std::string_view movement, std::string_view text) {
      PutBytes(movement, position);
      PutBytes(text, position);
    });
    WriteOutBlock(Operation::kWrite, position);
  }
  line_open_ = true;
}

void TextFile::WriteLineThroughBlock(std::string_view text, Position position) {
  if (device_) {
    WriteRecord(text, position);
    return;
  }
  PutBytes(text, position);
  PutBytes("\r\n", position);
}

void TextFile::Truncate(Position position) {
  end_->FailOn(system_->Truncate(handle_), Operation::kOpen, name_.view(), position);
}

void TextFile::TakeBackTo(std::uint64_t shown) {
  // A file that names the console gives its records to the console itself,
  // which sends nothing after the failed one.
  if (!writing_ || device_ == platform::Device::kStandardOutput) return;
  std::optional<std::uint64_t> held = side_.marks.HeldAt(shown);
  // Every block written went after the console's write before it, which
  // took every record shown until then: what the file held when the failed
  // record was shown is still in its block.
  if (held) writer_.CutBack(static_cast<std::size_t>(*held - written_));
}

void TextFile::Close(Disposal disposal, Position position,
                     std::span<const platform::FileId> spared) {
  if (writing_ && line_open_) {
    if (device_ == platform::Device::kStandardOutput) {
      console_->EndLine(name_.view(), position);
    } else {
      PutBytes("\r\n", position);
    }
  }
  bool write_out = writing_ && device_ != platform::Device::kStandardOutput &&
                   (disposal == Disposal::kKeep || device_);
  if (write_out) WriteOutBlock(Operation::kClose, position);
  if (created_) GiveBackReserved();
  if (!system_->IsStandardStream(handle_)) system_->Close(handle_);
  // Devices stay where they are; the system removes nothing but a regular
  // file.
  if (disposal == Disposal::kDelete && !device_) {
    end_->FailOnRemoval(system_->Remove(name_.c_str(), spared), name_.view(), opened_at_, position);
  }
}

}  // namespace zento::textio
