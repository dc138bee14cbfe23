#include "listing/message_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/io.h"
#include "textio/line_scan.h"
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

// Each line the scanner reads is shown as a blank and the line up to its
// last non-blank character.
void EchoErrorLine(Listing& listing, Position position) {
  std::array<char, textio::kLineFieldLength + 1> text;
  std::size_t n = textio::WrittenLength(listing.ErrorLine);
  text[0] = ' ';
  std::copy_n(listing.ErrorLine.begin(), n, text.begin() + 1);
  listing.io.console.ShowText(listing.io, {text.data(), n + 1}, position);
}

}  // namespace

NumberReading ReadNumber(const NumberFormat& format, const char* field) {
  // Digits alone, what the compiler writes, are the number in decimal (a
  // field of at most 9 cannot leave 31 bits); anything else is read by the
  // rules below.
  std::uint32_t decimal = 0;
  int digits = 0;
  for (; digits < format.width; ++digits) {
    auto digit = static_cast<unsigned char>(field[digits] - '0');
    if (digit > 9) break;
    decimal = decimal * 10 + digit;
  }
  if (digits == format.width)
    return NumberReading{static_cast<std::int32_t>(decimal), std::nullopt};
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
  textio::ErrorLineParts parts = textio::ScanErrorLine(line);
  if (parts.marker == line.size() || parts.close == line.size()) return std::nullopt;
  std::size_t start = parts.marker + kPositionMarker.size();
  std::size_t width = parts.close - start;
  if (width < 1 || width > kLongestNumberField) return std::nullopt;
  return NumberField{start, width};
}

void FetchMessage(Listing& listing) {
  if (listing.error_file_exhausted) return;
  bool first = listing.first_fetch;
  listing.first_fetch = false;
  Position read = first ? Position::kReadFirstErrorLine : Position::kReadErrorLine;
  Position show = first ? Position::kShowFirstErrorLine : Position::kShowErrorLine;
  Position number = first ? Position::kReadFirstLineNumber : Position::kReadLineNumber;
  listing.message_pending = false;
  while (true) {
    listing.ErrorLine.fill(' ');
    if (!textio::ReadLine(listing.io, listing.error_file, listing.ErrorLine, read)) {
      listing.error_file_exhausted = true;
      listing.ErrorLineNumber = -1;
      return;
    }
    EchoErrorLine(listing, show);
    std::optional<NumberField> field = FindNumberField(listing.ErrorLine);
    if (!field) continue;
    NumberReading reading =
        ReadNumber(NumberFormats[field->width - 1], listing.ErrorLine.data() + field->start);
    if (reading.failure) {
      textio::FailRun(listing.io, *reading.failure, number, textio::Operation::kRead, "internal");
    }
    listing.ErrorLineNumber = reading.value;
    listing.message_pending = true;
    return;
  }
}

}  // namespace zento::listing
