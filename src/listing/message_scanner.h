// The compiler message scanner: reads the error file, shows every line it
// reads, and stops at each compiler message line with the line number it
// names.
#ifndef ZENTO_LISTING_MESSAGE_SCANNER_H_
#define ZENTO_LISTING_MESSAGE_SCANNER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "listing/listing.h"
#include "textio/failure.h"
#include "textio/line_kernel.h"
#include "textio/text_field.h"
#include "textio/text_file.h"

namespace zento::listing {

// A compiler message line holds this marker, compared exactly; the line
// kernels look for it as they read each line.
inline constexpr std::string_view kPositionMarker{textio::kMessageMarker,
                                                  textio::kMessageMarkerLength};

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
      line.data(), kPositionMarker.data(), kPositionMarker.size(), textio::kNumberFieldEnd);
  return ErrorLineParts{parts.written, parts.text, parts.after};
}

// Reads the next error-file line into `line` and scans it: where the line
// lies whole in the read block, in one kernel call that loads it once; else
// by ReadLine, then the scan of its field. False at the end of the file.
inline bool ReadErrorLine(textio::TextFile& file, textio::LineField& line, ErrorLineParts& parts,
                          textio::Position position) {
  std::span<const char> unread = file.UnreadInput();
  textio::FieldParts found;
  if (std::size_t taken = textio::ActiveLineKernel().take_error_line(
          unread.data(), unread.data() + unread.size(), line.data(), found);
      taken > 0) {
    file.Take(taken);
    parts = ErrorLineParts{found.written, found.text, found.after};
    return true;
  }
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

// Reads on in the error file, showing each line read, up to and including the
// next compiler message line, which it leaves pending in ErrorLine with the
// number it names in ErrorLineNumber. At the end of the error file the scanner
// is exhausted: ErrorLineNumber holds nothing, and no later fetch reads.
void FetchMessage(Listing& listing);

}  // namespace zento::listing

#endif  // ZENTO_LISTING_MESSAGE_SCANNER_H_
