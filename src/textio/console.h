// The console: text shown as records whose first character is the control
// character, with each line end written only when the next line begins.
#ifndef ZENTO_TEXTIO_CONSOLE_H_
#define ZENTO_TEXTIO_CONSOLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/system.h"
#include "textio/failure.h"
#include "textio/text_field.h"

namespace zento::textio {

struct Io;
struct TextFile;

// A console line takes at most this many characters of a text.
inline constexpr std::size_t kConsoleLineLength = 79;
// A device receives its records through a buffer of this size; a longer
// record reaches it in pieces of this size.
inline constexpr std::size_t kRecordBufferSize = 132;

// Console output collected while standard output is not a terminal. Measured
// on the echo-heavy case, a 1,000,000-line fortran file with a message for
// every line (a 62 MB error file, all of it shown), standard output to a
// file; median wall time of 11 alternating rounds as a ratio to a dd copy
// (bs=128K) of the error file:
//
//   collected  4 KiB  16 KiB  64 KiB  256 KiB
//   zento      15.1   13.0    11.3    12.5
//
// CONSOLE_BLOCK=N bench/run.sh measures another size against this one.
#ifdef ZENTO_COLLECTED_OUTPUT_SIZE
inline constexpr std::size_t kCollectedOutputSize = ZENTO_COLLECTED_OUTPUT_SIZE;
#else
inline constexpr std::size_t kCollectedOutputSize = std::size_t{64} * 1024;
#endif
// Every collected record is remembered until it is written out; an echo
// record takes 3 to 84 bytes, so a block holds a few thousand of them.
inline constexpr std::size_t kCollectedRecords = kCollectedOutputSize / 16;
// A reply typed at the file-name prompt keeps at most this many bytes: 79
// characters of up to four bytes each, and the CR before the line end.
inline constexpr std::size_t kReplyCapacity = std::size_t{4} * 80;

// The line movement a record's control character selects, written before the
// rest of the record.
std::string_view LineMovement(char control, bool line_open);

// ConsoleOut: the console on standard output.
//
// On a terminal every record is written as soon as it is complete. Elsewhere
// records are collected and written out together, which nobody can tell from
// per-record writes: the console is written out before anything reaches
// another stream, before standard input is read and before the output list
// file's block is written. Each collected record keeps the operation that
// showed it and how far the output list file's block had come then, so that
// a write that fails is reported for that record, and the output list file
// keeps what it held when the record was shown.
class ConsoleOut {
 public:
  explicit ConsoleOut(platform::System& system);

  bool line_open() const { return line_open_; }

  // Shows the text as one or more console lines.
  void ShowText(Io& io, std::string_view text, Position position);
  // Shows an error-file line as the scanner echoes it: a blank, then the
  // line up to its written length.
  void ShowEcho(Io& io, const LineField& line, std::size_t written, Position position);
  // A record of a text file that names the console (a listing sent to CON),
  // by the record rules with the file's own open line.
  void PutRecord(Io& io, const TextFile& file, bool& line_open, std::string_view record,
                 Position position);
  // The line end a text file that names the console owes at its closing.
  void EndRecordLine(Io& io, const TextFile& file, Position position);
  // Bytes outside the record rules, the file-name prompt and the stop line:
  // the open console line stays as it is.
  void WriteDirect(Io& io, std::string_view bytes, Position position);
  // Reads one reply from standard input, up to its line end, which is not
  // kept (nor a CR before it); nothing when standard input has ended first.
  std::optional<std::string_view> ReadReply(Io& io, Position position);

  // Hands everything collected to the system.
  void WriteOut(Io& io);
  // The end of the run: the owed line end, then whatever is collected.
  void Close(Io& io);

 private:
  struct Shown {
    std::uint32_t end;  // the record's bytes end here in the block
    Position position;
    Operation operation;
    const TextFile* file;      // the text file that wrote it, or null for CON
    std::size_t listing_mark;  // the output list file's block then held this much
  };

  // How far the output list file's block has come.
  static std::size_t ListingMark(const Io& io);
  // Makes room for a record of at most `room` bytes, at most a few hundred,
  // and gives where it goes.
  // Both are on the path of every echo, and inlined there.
  [[gnu::always_inline]] char* Begin(Io& io, std::size_t room);
  // Counts in the `size` bytes put where Begin said as one record.
  void End(Io& io, std::size_t size, Position position, Operation operation, const TextFile* file);
  void Add(Io& io, std::string_view bytes, Position position, Operation operation,
           const TextFile* file);
  // An echo of more than one console line, by the rules of ShowText.
  [[gnu::noinline]] void ShowLongEcho(Io& io, const LineField& line, std::size_t written,
                                      Position position);
  [[noreturn]] void Fail(Io& io, const Shown& shown, platform::Fault fault);

  platform::System& system_;
  platform::Handle handle_;
  bool collect_ = false;
  bool line_open_ = false;  // a record has been written whose line end is owed
  bool failed_ = false;     // a write has failed: nothing more is sent
  std::array<char, kCollectedOutputSize> block_;
  std::size_t used_ = 0;
  std::array<Shown, kCollectedRecords> shown_;
  std::size_t shown_count_ = 0;
  std::array<char, kReplyCapacity> reply_;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_CONSOLE_H_
