// The compiler message scanner: reads the error file, shows every line it
// reads, and stops at each compiler message line with the line number it
// names.
#ifndef ZENTO_LISTING_MESSAGE_SCANNER_H_
#define ZENTO_LISTING_MESSAGE_SCANNER_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "listing/listing.h"
#include "textio/failure.h"
#include "textio/line_kernel.h"
#include "textio/text_field.h"
#include "textio/text_file.h"

namespace zento::listing {

// One entry of NumberFormats: reads a whole number from a field of exactly
// `width` characters.
struct NumberFormat {
  int width;
};

// The formats "(i1)" to "(i9)": entry k - 1 reads a field of k characters.
inline constexpr NumberFormat NumberFormats[] = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}};
inline constexpr std::size_t kLongestNumberField = 9;

struct NumberReading {
  std::int32_t value = 0;
  std::optional<textio::Failure> failure;
};

// Reads the number in `field` (`format.width` characters): blanks and tabs
// ignored, leading zeros ignored, a comma or NUL ends it; an optional sign,
// then decimal digits, or a radix, "#" and digits of that radix (16 when the
// radix is left out or 0). The value is kept in 32 bits.
NumberReading ReadNumber(const NumberFormat& format, const char* field);

// The parts of an error-file line, found in one scan of its field.
struct ErrorLineParts {
  std::size_t written;  // its written length
  std::size_t marker;   // where its first position marker begins; the length when none
  std::size_t close;    // its first ")" after that marker; the length when none
};
inline ErrorLineParts ScanErrorLine(const textio::LineField& line) {
  textio::FieldParts parts = textio::ActiveLineKernel().find_parts(
      line.data(), textio::kMessageMarker, textio::kMessageMarkerLength, textio::kNumberFieldEnd);
  return ErrorLineParts{parts.written, parts.text, parts.after};
}

// Reads the next error-file line into `line` and scans it, in one kernel
// call that loads it once, where the line lies whole in the read block.
// False, with nothing read, where the kernel leaves the line to ReadLine.
inline bool TakeErrorLine(textio::TextFile& file, textio::LineField& line, ErrorLineParts& parts) {
  std::span<const char> unread = file.UnreadInput();
  textio::FieldParts found;
  std::size_t taken = textio::ActiveLineKernel().take_error_line(
      unread.data(), unread.data() + unread.size(), line.data(), found);
  if (taken == 0) return false;
  file.Take(taken);
  parts = ErrorLineParts{found.written, found.text, found.after};
  return true;
}

// Reads the next error-file line into `line` and scans it: TakeErrorLine,
// else ReadLine and the scan of its field. False at the end of the file.
inline bool ReadErrorLine(textio::TextFile& file, textio::LineField& line, ErrorLineParts& parts,
                          textio::Position position) {
  if (TakeErrorLine(file, line, parts)) return true;
  if (!textio::ReadLine(file, line, position)) return false;
  parts = ScanErrorLine(line);
  return true;
}

// Where the number field of a compiler message line stands.
struct NumberField {
  std::size_t start;  // 0-based column of its first character
  std::size_t width;  // 1 to 9
};

// The number field of the line, or nothing when the line is a plain line: it
// has no marker, or no field of 1 to 9 characters between the marker and a
// ")" after it.
std::optional<NumberField> FindNumberField(const textio::LineField& line);

// The number field of a line whose parts the scan has found.
inline std::optional<NumberField> NumberFieldOf(const ErrorLineParts& parts) {
  if (parts.marker == textio::kLineFieldLength || parts.close == textio::kLineFieldLength) {
    return std::nullopt;
  }
  std::size_t start = parts.marker + textio::kMessageMarkerLength;
  std::size_t width = parts.close - start;
  if (width < 1 || width > kLongestNumberField) return std::nullopt;
  return NumberField{start, width};
}

// The number field of a message line as the compiler writes it, digits
// alone, read as one word: the eight bytes of the line that end with the
// field, the bytes in front of it taken as zeros. Nothing when it is not
// that (more than 8 characters, a field within the line's first 8 bytes, a
// character other than a digit, a processor that keeps words the other way
// round); the rules read it then. Callgrind's count on bench/run.sh's
// message-dense case (numbers of up to 7 digits): 70 instructions a
// message read a digit at a time, 36 this way.
inline std::optional<std::int32_t> ReadDigitsAtOnce(const textio::LineField& line,
                                                    const NumberField& field) {
  std::size_t end = field.start + field.width;
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  if (field.width > 8 || end < 8) return std::nullopt;
  std::uint64_t word;
  std::memcpy(&word, line.data() + end - 8, 8);
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  constexpr std::uint64_t kHighNibbles = 0xf0f0f0f0f0f0f0f0;
  // The bytes in front of the field are the low ones of the word.
  std::uint64_t front = field.width == 8 ? 0 : (std::uint64_t{1} << (8 * (8 - field.width))) - 1;
  word = (word & ~front) | (kZeros & front);
  // Each byte is a digit when it is 0x30 to 0x39: its high nibble is 3, and
  // still is with 6 added.
  if ((word & kHighNibbles) != kZeros || ((word + 0x0606060606060606) & kHighNibbles) != kZeros) {
    return std::nullopt;
  }
  // The digits, the first the most significant, put together in pairs, the
  // pairs in fours, the fours in the number.
  std::uint64_t value = word - kZeros;
  value = (value * 10 + (value >> 8)) & 0x00ff00ff00ff00ff;
  value = (value * 100 + (value >> 16)) & 0x0000ffff0000ffff;
  value = (value * 10000 + (value >> 32)) & 0xffffffff;
  return static_cast<std::int32_t>(value);
}

// FetchMessage by the general path, from the line `read` (in ErrorLine,
// read and not yet shown) when there is one.
void FetchMessageOn(Listing& listing, std::optional<ErrorLineParts> read);

// Reads on in the error file, showing each line read, up to and including the
// next compiler message line, which it leaves pending in ErrorLine with the
// number it names in ErrorLineNumber. At the end of the error file the scanner
// is exhausted: ErrorLineNumber holds nothing, and no later fetch reads.
//
// The common fetch after the first, here in the header so that the listing
// pays no call for it: the next line lies whole in the read block and is a
// message line whose number is digits alone; it is read, found to be that,
// then shown, as the general path would read and show it. Callgrind's count
// of bench/run.sh's case with a message on every line, 200,000 lines: 133.3 M
// instructions through the general path, 131.7 M this way. A message is
// pending only after a fetch, so this is never the run's first.
inline void FetchMessage(Listing& listing) {
  if (listing.ErrorLineNumber) [[likely]] {
    if (ErrorLineParts parts{}; TakeErrorLine(listing.error_file, listing.ErrorLine, parts)) {
      if (std::optional<NumberField> field = NumberFieldOf(parts)) {
        if (std::optional<std::int32_t> digits = ReadDigitsAtOnce(listing.ErrorLine, *field)) {
          listing.io.console().ShowEcho(listing.ErrorLine, parts.written,
                                        textio::Position::kShowErrorLine);
          listing.ErrorLineNumber = *digits;
          listing.scanner.Found(parts.written);
          return;
        }
      }
      FetchMessageOn(listing, parts);
      return;
    }
  }
  FetchMessageOn(listing, std::nullopt);
}

}  // namespace zento::listing

#endif  // ZENTO_LISTING_MESSAGE_SCANNER_H_
