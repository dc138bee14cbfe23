// The listing line and the listing's fast path. A listing line is the line
// number in six columns, a blank, then columns 1 to 72 of the fortran-file
// line up to their last non-blank character (at least one character).
#ifndef ZENTO_LISTING_LISTING_LINE_H_
#define ZENTO_LISTING_LISTING_LINE_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/text_field.h"

namespace zento::listing {

inline constexpr std::size_t kNumberColumns = 6;
// Only columns 1 to 72 of a fortran line are program text; 73 to 80 held
// sequence numbers on cards and never reach the listing.
inline constexpr std::size_t kListedColumns = 72;
inline constexpr std::size_t kTextColumn = kNumberColumns + 1;

// The number columns of a listing line and the blank after them, kept as
// the eight bytes of a word that is stored with each listing line (its last
// byte is overwritten by the text). The units digit is counted up in the word
// itself; a carry, one line in ten, is counted through the digits in place.
class LineNumberField {
 public:
  static constexpr std::size_t kWidth = kNumberColumns;

  // Advances to the next line number; from 1,000,000 on the columns hold
  // six asterisks.
  void Advance() {
    if (wide_) return;
    if (((word_ >> kUnitsShift) & 0xff) != '9') {
      word_ += std::uint64_t{1} << kUnitsShift;
      return;
    }
    Carry();
  }

  // Stores the columns and the blank after them, and one byte more.
  void Store(char* to) const { std::memcpy(to, &word_, sizeof word_); }
  std::array<char, kWidth> columns() const {
    std::array<char, kWidth> columns;
    std::memcpy(columns.data(), &word_, kWidth);
    return columns;
  }

 private:
  using Bytes = std::array<char, sizeof(std::uint64_t)>;
  static constexpr unsigned kUnitsShift =
      std::endian::native == std::endian::little ? 8 * (kWidth - 1) : 16;

  void Carry() {
    auto bytes = std::bit_cast<Bytes>(word_);
    std::size_t i = kWidth;
    while (i > 0 && bytes[i - 1] == '9') bytes[--i] = '0';
    if (i == 0) {
      wide_ = true;
      bytes = Bytes{'*', '*', '*', '*', '*', '*', ' ', ' '};
    } else {
      bytes[i - 1] = bytes[i - 1] == ' ' ? '1' : static_cast<char>(bytes[i - 1] + 1);
    }
    word_ = std::bit_cast<std::uint64_t>(bytes);
  }

  std::uint64_t word_ = std::bit_cast<std::uint64_t>(Bytes{' ', ' ', ' ', ' ', ' ', '0', ' ', ' '});
  bool wide_ = false;
};

// The bytes the fast path needs in the output block for one listing line: it
// writes the number word and a whole field's length of text at once.
inline constexpr std::size_t kListingRoom = kTextColumn + textio::kLineFieldLength + 2 + 8;

// What the fast path works on: the unread part of the fortran file's block,
// the free part of the output list file's block, and the listing's count and
// number columns, all taken in and handed back.
struct ListingRun {
  const char* in;
  const char* in_end;
  char* out;
  char* out_end;
  std::int32_t count;  // the line count: the number of the last line listed
  std::int32_t last;   // listing stops once `count` reaches this line
  LineNumberField number;
};

// Lists lines from `run.in` into `run.out`, moving both on, as long as the
// next line is a common one (textio::LineShape) with the room for its listing
// line in front of `run.out`, and `count` is below `last`. Every line listed
// is the one ReadLine would read; when at least one was, `field` is left
// holding the last of them, as ReadLine leaves it, and the result is true.
bool ListLines(ListingRun& run, textio::LineField& field);

}  // namespace zento::listing

#endif  // ZENTO_LISTING_LISTING_LINE_H_
