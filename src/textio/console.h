// The console: text shown as records whose first character is the control
// character, with each line end written only when the next line begins.
#ifndef ZENTO_TEXTIO_CONSOLE_H_
#define ZENTO_TEXTIO_CONSOLE_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/system.h"
#include "textio/failure.h"
#include "textio/line_kernel.h"
#include "textio/record.h"
#include "textio/run_end.h"
#include "textio/text_field.h"

namespace zento::textio {

// A console line takes at most this many characters of a text.
inline constexpr std::size_t kConsoleLineLength = 79;
// The console's name in failure reports.
inline constexpr std::string_view kConsoleName = "CON";

// Console output collected while standard output is not a terminal.
// bench/run.sh's echo-heavy case (a 4,000,000-line, 199 MB fortran file as
// error file, all of it shown, standard output to a file), median of 31
// alternating runs of CPU time (user + system) as a ratio to this size,
// load average 7 on 15 cores:
//
//   collected  32 KiB  64 KiB  128 KiB  256 KiB
//   CPU time   1.28    1.12    1.00     0.93
//
// With 256 KiB the output list file's marks (ConsoleMarks) grow too: the
// run with a message on every line peaks at 3.8 MB against 3.5 MB, more
// than 1 MB above a short run's 2.6 MB.
// CONSOLE_BLOCK=N bench/run.sh measures another size against this one.
#ifdef ZENTO_COLLECTED_OUTPUT_SIZE
inline constexpr std::size_t kCollectedOutputSize = ZENTO_COLLECTED_OUTPUT_SIZE;
#else
inline constexpr std::size_t kCollectedOutputSize = std::size_t{128} * 1024;
#endif
// The collected records are remembered in runs shown by one operation: the
// echo of a whole error file is one run, and a listing sent to CON between
// echoes two runs a message. A full table writes the block out early, which
// nobody can tell from a full block. Against a 32-byte entry for every
// record, bench/run.sh (7 rounds, load 2): echo-heavy 0.982, base 0.996,
// message on every line 1.021 of that build's time (where the output list
// file now keeps the marks that the entries held).
inline constexpr std::size_t kShownRuns = 256;
// A reply typed at the file-name prompt keeps at most this many bytes: 79
// characters of up to four bytes each, and the CR before the line end.
inline constexpr std::size_t kReplyCapacity = std::size_t{4} * 80;

// A reply typed at the file-name prompt: the bytes kept of it, and whether
// anything but blanks came after them (a name longer than any that fits).
struct Reply {
  std::string_view kept;
  bool longer = false;
};

// ConsoleOut: the console on standard output.
//
// On a terminal every record is written as soon as it is complete. Elsewhere
// records are collected and written out together, which nobody can tell from
// per-record writes as long as the console is written out before anything
// reaches a stream it could be seen beside, before standard input is read
// and before a report. A write that fails is reported for the record it
// stopped in, with the operation that showed it; the run's end is told at
// which byte of everything shown, so that the files can take back what they
// took in after it (shown_bytes() is what they mark their own bytes with).
class ConsoleOut {
 public:
  ConsoleOut(platform::System& system, RunEnd& end);
  ConsoleOut(const ConsoleOut&) = delete;
  ConsoleOut& operator=(const ConsoleOut&) = delete;

  bool line_open() const { return line_open_; }
  // The bytes given to the console so far, written out or not.
  std::uint64_t shown_bytes() const { return written_ + used_; }
  // Of them, the bytes handed to the system.
  std::uint64_t written_bytes() const { return written_; }

  // Shows the text as one or more console lines.
  void ShowText(std::string_view text, Position position);
  // Shows an error-file line as the scanner echoes it: a blank, then the
  // line up to its written length. The common echo, one console line with
  // room in the block right after an echo of the same operation's, is here
  // in the header, so that the scanner pays no call for it.
  void ShowEcho(const LineField& line, std::size_t written, Position position) {
    if (written < kSplitEcho && echo_position_ == position && block_.size() - used_ >= kEchoRoom)
        [[likely]] {
      char* to = block_.data() + used_;
      std::memcpy(to, kEchoStart.data(), kEchoStart.size());
      std::memcpy(to + kEchoStart.size(), line.data(), line.size());
      used_ += kEchoStart.size() + written;
      return;
    }
    ShowEchoThroughBlock(line, written, position);
  }
  // The console's half of a run of echoes that a line kernel puts straight
  // into the block (EchoLayout): where they go, what each starts with and
  // where a long one goes on in a record of its own, each as ShowEcho would
  // have shown it. No room when an echo of `position`'s cannot go there that
  // way. EndEchoes counts in what the kernel put there.
  void BeginEchoes(EchoLayout& layout, Position position) {
    char* free = block_.data() + used_;
    layout.out = free;
    layout.out_end = echo_position_ == position ? block_.data() + block_.size() : free;
    layout.start = kEchoStartWord;
    layout.start_length = kEchoStart.size();
    layout.split = kSplitEcho;
  }
  void EndEchoes(const EchoLayout& layout) {
    used_ = static_cast<std::size_t>(layout.out - block_.data());
  }
  // A record of a text file that names the console (a listing sent to CON),
  // by the record rules with the file's own open line; `name` is the
  // file's, and stays valid while the console holds the record.
  void PutRecord(std::string_view record, bool line_open, std::string_view name, Position position);
  // The line end a text file that names the console owes at its closing.
  void EndLine(std::string_view name, Position position);
  // Bytes outside the record rules, the file-name prompt and the stop line:
  // the open console line stays as it is.
  void WriteDirect(std::string_view bytes, Position position);
  // Reads one reply from standard input, up to its line end, which is not
  // kept (nor a CR before it); nothing when standard input has ended first.
  // A reply of any length is read whole, in the same memory.
  std::optional<Reply> ReadReply(Position position);

  // Hands everything collected to the system.
  void WriteOut();
  // The end of the run: the owed line end, then whatever is collected.
  void Close();

 private:
  // An echo is the text ShowText would be given, a blank and the line up to
  // its written length, in records of kConsoleLineLength characters, and a
  // text that fills its last record is followed by an empty one. So a line
  // of kSplitEcho or more characters fills the echo's first console line
  // with its first kSplitEcho, and its last one or two go on in a record of
  // their own (none, for a line of kSplitEcho: an empty record).
  static constexpr std::size_t kSplitEcho = kConsoleLineLength - 1;
  // An echo of one console line after the open line starts with the line
  // movement a blank control character selects there and the echo's leading
  // blank; then the line, of which the whole field is copied, the record then
  // cut to the line's written length.
  static constexpr std::string_view kEchoStart = "\r\n ";
  static_assert(kEchoStart.substr(0, 2) == kNextLine.when_line_open);
  static constexpr std::size_t kEchoRoom = kEchoStart.size() + kLineFieldLength;
  // kEchoStart as the first bytes of a word, as they stand in memory: what a
  // line kernel puts before each echo.
  static constexpr std::uint64_t kEchoStartWord = [] {
    std::array<char, sizeof(std::uint64_t)> bytes{};
    static_assert(kEchoStart.size() <= bytes.size());
    for (std::size_t i = 0; i < kEchoStart.size(); ++i) bytes[i] = kEchoStart[i];
    return std::bit_cast<std::uint64_t>(bytes);
  }();

  // Collected records shown by one operation: the block's bytes from
  // `begin` to the next run's begin.
  struct ShownRun {
    std::uint32_t begin;
    Position position;
    Operation operation;
    std::string_view name;  // the text file's that wrote them, or CON
  };

  // Makes room for a piece of at most `room` bytes, at most a few hundred,
  // and gives where it goes. On the path of every echo, and inlined there.
  [[gnu::always_inline]] char* Begin(std::size_t room);
  // Counts in the `size` bytes put where Begin said.
  [[gnu::always_inline]] void End(std::size_t size, Position position, Operation operation,
                                  std::string_view name);
  // One piece of a record: its line movement, then its text.
  [[gnu::always_inline]] void Put(std::string_view movement, std::string_view text,
                                  Position position, Operation operation, std::string_view name);
  void Add(std::string_view bytes, Position position, Operation operation, std::string_view name);
  // Every echo ShowEcho does not put in the block itself.
  void ShowEchoThroughBlock(const LineField& line, std::size_t written, Position position);
  // After the console's own line was shown by `position`: whether its
  // echoes can go straight into the block from now on (BeginEchoes).
  void NoteEchoes(Position position);
  // An echo of more than one console line, by the rules of ShowText.
  [[gnu::noinline]] void ShowLongEcho(const LineField& line, std::size_t written,
                                      Position position);

  platform::System& system_;
  RunEnd& end_;
  platform::Handle handle_;
  bool collect_ = false;
  bool line_open_ = false;  // a record has been written whose line end is owed
  bool failed_ = false;     // a write has failed: nothing more is sent
  std::array<char, kCollectedOutputSize> block_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  std::array<ShownRun, kShownRuns> shown_;
  std::size_t shown_count_ = 0;
  // The operation whose echoes of one console line may be put straight into
  // the block, as far as the room goes: the block is collected, its line is
  // open, its last run of records is that operation's on the console's own
  // line, and the table would not be written out early for the next one.
  // Nothing after any other record and after the block is written out.
  std::optional<Position> echo_position_;
  std::array<char, kReplyCapacity> reply_;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_CONSOLE_H_
