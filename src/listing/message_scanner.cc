#include "listing/message_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/io.h"
#include "textio/run_end.h"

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

// The rules for a field that is not digits alone.
[[gnu::noinline]] NumberReading ReadNumberByTheRules(const NumberFormat& format,
                                                     const char* field) {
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

// The number field of a line whose parts the scan has found.
std::optional<NumberField> NumberFieldOf(const ErrorLineParts& parts) {
  if (parts.marker == textio::kLineFieldLength || parts.close == textio::kLineFieldLength) {
    return std::nullopt;
  }
  std::size_t start = parts.marker + kPositionMarker.size();
  std::size_t width = parts.close - start;
  if (width < 1 || width > kLongestNumberField) return std::nullopt;
  return NumberField{start, width};
}

}  // namespace

NumberReading ReadNumber(const NumberFormat& format, const char* field) {
  // Digits alone, what the compiler writes, are the number in decimal (a
  // field of at most 9 cannot leave 31 bits); anything else is read by the
  // rules.
  std::uint32_t decimal = 0;
  for (int i = 0; i < format.width; ++i) {
    auto digit = static_cast<unsigned char>(field[i] - '0');
    if (digit > 9) return ReadNumberByTheRules(format, field);
    decimal = decimal * 10 + digit;
  }
  return NumberReading{static_cast<std::int32_t>(decimal), std::nullopt};
}

std::optional<NumberField> FindNumberField(const textio::LineField& line) {
  // One pass over the line finds its marker and the first ")" after it, so
  // that a path such as C:\F (X86)\MAIN.FOR(12) still gives its line number.
  return NumberFieldOf(ScanErrorLine(line));
}

void FetchMessage(Listing& listing) {
  if (!listing.first_fetch && !listing.ErrorLineNumber) return;  // exhausted
  bool first = listing.first_fetch;
  listing.first_fetch = false;
  Position read = first ? Position::kReadFirstErrorLine : Position::kReadErrorLine;
  Position show = first ? Position::kShowFirstErrorLine : Position::kShowErrorLine;
  Position number = first ? Position::kReadFirstLineNumber : Position::kReadLineNumber;
  listing.ErrorLineNumber.reset();
  // ReadLine fills the whole field, blanks after the line, so ErrorLine is
  // never blanked on its own before a read.
  while (textio::ReadLine(listing.error_file, listing.ErrorLine, read)) {
    // One pass gives what the echo, the message line and the number need.
    ErrorLineParts parts = ScanErrorLine(listing.ErrorLine);
    listing.io.console.ShowEcho(listing.ErrorLine, parts.written, show);
    std::optional<NumberField> field = NumberFieldOf(parts);
    if (!field) continue;
    NumberReading reading =
        ReadNumber(NumberFormats[field->width - 1], listing.ErrorLine.data() + field->start);
    if (reading.failure) {
      textio::FailRun(listing.io, *reading.failure, number, textio::Operation::kRead, "internal");
    }
    listing.ErrorLineNumber = reading.value;
    listing.error_line_written = parts.written;
    return;
  }
}

}  // namespace zento::listing
