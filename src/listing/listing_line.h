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
// the first seven of the eight bytes of a word. The units digit is counted
// up in the word itself; a carry, one line in ten, is counted through the
// digits in place.
class LineNumberField {
 public:
  static constexpr std::size_t kWidth = kNumberColumns;

  // Advances to the next line number; from 1,000,000 on the columns hold
  // six asterisks.
  void Advance() {
    auto units = static_cast<unsigned char>(word_ >> kUnitsShift);
    if (static_cast<unsigned char>(units - '0') < 9) {
      word_ += std::uint64_t{1} << kUnitsShift;
    } else if (units == '9') {
      Carry();
    }
  }

  // The field whose word() this was.
  static LineNumberField FromWord(std::uint64_t word) {
    LineNumberField number;
    number.word_ = word;
    return number;
  }

  // Stores the columns and the blank after them: seven bytes, as two stores
  // of four that overlap by one.
  void Store(char* to) const {
    std::uint32_t front = static_cast<std::uint32_t>(word_);
    std::uint32_t back = static_cast<std::uint32_t>(word_ >> 24);
    if constexpr (std::endian::native != std::endian::little) {
      front = static_cast<std::uint32_t>(word_ >> 32);
      back = static_cast<std::uint32_t>(word_ >> 8);
    }
    std::memcpy(to, &front, 4);
    std::memcpy(to + 3, &back, 4);
  }
  // The columns and the blank as the first seven bytes of a word in memory.
  std::uint64_t word() const { return word_; }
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
      bytes = Bytes{'*', '*', '*', '*', '*', '*', ' ', ' '};
    } else {
      bytes[i - 1] = bytes[i - 1] == ' ' ? '1' : static_cast<char>(bytes[i - 1] + 1);
    }
    word_ = std::bit_cast<std::uint64_t>(bytes);
  }

  std::uint64_t word_ = std::bit_cast<std::uint64_t>(Bytes{' ', ' ', ' ', ' ', ' ', '0', ' ', ' '});
};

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
  // When `count` reaches `last` after lines were listed, ListLines calls
  // this with `in`, `out`, `count` and `number` as they are then; it hands
  // those lines on, writes the messages due, and gives the run the `out`,
  // `out_end` and `last` to go on with. Without it the run stops there.
  void (*at_last)(ListingRun& run, void* context) = nullptr;
  void* context = nullptr;
};

// Lists lines from `run.in` into `run.out`, moving both on, as long as the
// next line is a common one (textio::LineShape) with the room for its listing
// line in front of `run.out` (and a field's length more), and `count` is
// below `last` (or `at_last` moves `last` on). Every line listed is the one
// ReadLine would read; true when at least one was. No field is filled: the
// listing line is made straight from the block, and the general path reads
// its own line into SourceLine.
bool ListLines(ListingRun& run);

}  // namespace zento::listing

#endif  // ZENTO_LISTING_LISTING_LINE_H_
