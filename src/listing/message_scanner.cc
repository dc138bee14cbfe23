#include "listing/message_scanner.h"

#include <array>
#include <span>

#include "textio/io.h"

namespace zento::listing {
namespace {

using textio::Failure;
using textio::Position;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

NumberReading Refused(Failure failure) {
  return NumberReading{0, failure};
}

constexpr std::uint32_t kDefaultRadix = 16;
constexpr std::uint32_t kLowestRadix = 2;
constexpr std::uint32_t kHighestRadix = 36;

// After a plain line: shows the plain lines that follow a run at a time,
// each straight from the error file's block into the console's block, as
// ReadLine and ShowEcho would have read and shown them one by one. It stops
// at a line the line kernel does not take (the block's end among them),
// which it leaves to ReadLine, and when the console block has no room for
// the next echo. A line it has read but not shown (a compiler message line,
// or one it had no room for) it leaves in ErrorLine, and gives its parts,
// as ReadLine and ScanErrorLine would have; nothing when it stopped before
// a line.
//
// A line may be a message line wherever the scan finds the marker in its
// field, so each line is scanned as one read a line at a time is; the
// kernel does the whole run in one call (echo_lines), echoing each line
// from the block, and fills the field only for a line it leaves. Looking
// for the marker's F in the block first (memchr) took fewer instructions,
// but its branches follow where the letter stands: more time, not less.
// bench/run.sh's echo-heavy case (a 4,000,000-line fortran file as error
// file), median CPU time of 11 alternating rounds against a line at a time
// (load average 3.9), and callgrind's count of the same case at 200,000
// lines:
//
//                     a line at a time  a line a call in the run  the run in the kernel
//   CPU time          1.00              0.76                      0.69
//   instructions      58.3 M            32.6 M                    21.8 M
std::optional<ErrorLineParts> EchoPlainLines(Listing& listing, Position show) {
  textio::ConsoleOut& console = listing.io.console();
  std::span<const char> unread = listing.error_file.UnreadInput();
  textio::EchoLayout layout{};
  layout.in = unread.data();
  layout.in_end = unread.data() + unread.size();
  layout.field = listing.ErrorLine.data();
  console.BeginEchoes(layout, show);
  bool left = textio::ActiveLineKernel().echo_lines(layout);
  listing.error_file.Take(static_cast<std::size_t>(layout.in - unread.data()));
  console.EndEchoes(layout);
  if (!left) return std::nullopt;
  return ErrorLineParts{layout.parts.written, layout.parts.text, layout.parts.after};
}

}  // namespace

// The one reading of a number field by its rules. The digits alone that
// the compiler writes are read a word at a time when the scanner finds them
// (ReadDigitsAtOnce); every other field, and those the word does not hold,
// come here.
NumberReading ReadNumber(const NumberFormat& format, const char* field) {
  std::array<char, kLongestNumberField> kept;
  std::size_t count = 0;
  for (int i = 0; i < format.width; ++i) {
    char c = field[i];
    if (c == ',' || c == '\0') break;
    if (c != ' ' && c != '\t') kept[count++] = c;
  }
  std::size_t i = 0;
  while (i < count && kept[i] == '0') ++i;
  bool negative = false;
  if (i < count && (kept[i] == '+' || kept[i] == '-')) negative = kept[i++] == '-';
  std::uint32_t value = 0;
  std::uint32_t radix = 10;
  bool radix_form = false;
  for (; i < count; ++i) {
    if (kept[i] == '#') {
      if (radix_form) return Refused(Failure::kSecondRadixMark);
      radix_form = true;
      radix = value == 0 ? kDefaultRadix : value;
      if (radix < kLowestRadix || radix > kHighestRadix) return Refused(Failure::kRadixOutOfRange);
      value = 0;
      continue;
    }
    int digit = DigitValue(kept[i]);
    if (digit < 0 || static_cast<std::uint32_t>(digit) >= radix) {
      return Refused(Failure::kBadCharacterInNumber);
    }
    value = value * radix + static_cast<std::uint32_t>(digit);  // kept in 32 bits
  }
  if (negative) value = 0U - value;
  return NumberReading{static_cast<std::int32_t>(value), std::nullopt};
}

std::optional<NumberField> FindNumberField(const textio::LineField& line) {
  // One pass over the line finds its marker and the first ")" after it, so
  // that a path such as C:\F (X86)\MAIN.FOR(12) still gives its line number.
  return NumberFieldOf(ScanErrorLine(line));
}

void FetchMessageOn(Listing& listing, std::optional<ErrorLineParts> read) {
  if (!read && !listing.scanner.first_fetch() && !listing.ErrorLineNumber) return;  // exhausted
  bool first = listing.scanner.BeginFetch();
  Position read_at = first ? Position::kReadFirstErrorLine : Position::kReadErrorLine;
  Position show = first ? Position::kShowFirstErrorLine : Position::kShowErrorLine;
  Position number = first ? Position::kReadFirstLineNumber : Position::kReadLineNumber;
  listing.ErrorLineNumber.reset();
  // ReadLine fills the whole field, blanks after the line, so ErrorLine is
  // never blanked on its own before a read. A line the common fetch or the
  // run of plain lines has read is not read again.
  // One pass gives what the echo, the message line and the number need.
  std::optional<ErrorLineParts> read_by_run = read;
  ErrorLineParts parts;
  while (read_by_run || ReadErrorLine(listing.error_file, listing.ErrorLine, parts, read_at)) {
    if (read_by_run) parts = *read_by_run;
    listing.io.console().ShowEcho(listing.ErrorLine, parts.written, show);
    std::optional<NumberField> field = NumberFieldOf(parts);
    if (!field) {
      read_by_run = EchoPlainLines(listing, show);
      continue;
    }
    if (std::optional<std::int32_t> digits = ReadDigitsAtOnce(listing.ErrorLine, *field)) {
      listing.ErrorLineNumber = *digits;
      listing.scanner.Found(parts.written);
      return;
    }
    NumberReading reading =
        ReadNumber(NumberFormats[field->width - 1], listing.ErrorLine.data() + field->start);
    if (reading.failure) {
      textio::FailRun(listing.io, *reading.failure, number, textio::Operation::kRead, "internal");
    }
    listing.ErrorLineNumber = reading.value;
    listing.scanner.Found(parts.written);
    return;
  }
}

}  // namespace zento::listing
