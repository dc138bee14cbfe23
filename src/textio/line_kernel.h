// The line kernels: the shape of the common line in a read block, and the
// columns of a field that hold given characters, found a vector at a time.
// One interface, one implementation per instruction set, each in its own file
// under textio/kernels/ compiled with its own flags; the scalar kernel is the
// plain reading that every other one must agree with. The best one this
// processor runs is chosen once, when the program starts.
#ifndef ZENTO_TEXTIO_LINE_KERNEL_H_
#define ZENTO_TEXTIO_LINE_KERNEL_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/text_field.h"

namespace zento::textio {

// A kernel looks at this many bytes in front of a line for its end.
inline constexpr std::size_t kLineWindow = 128;

// The common line, the only one a kernel takes: where the line rules leave no
// choice, in one of two shapes:
// - its first CR or LF stands within its first 81 bytes and is an LF or the
//   CR of a CR LF: the text before it, at most 80 characters, is what
//   ReadLine stores, and the line ends at that LF;
// - its first 80 bytes hold no CR or LF and its first LF stands within the
//   window: ReadLine stores those 80 characters and drops the rest up to that
//   LF (the card lines of 73 to 80 columns and a comment after them).
// Everything else (a lone CR in the text, a line that runs past the window)
// is left to ReadLine, which defines the rules.
struct LineShape {
  std::uint16_t text;     // the length of what ReadLine stores, 0 to 80
  std::uint16_t end;      // where its LF stands, counted from the line's start
  std::uint16_t trimmed;  // the trimmed length of the first `columns` characters of the text
};

// Columns of an 80-character field: bit c of `low` for column c (0 to 63),
// bit c - 64 of `high` for columns 64 to 79.
struct FieldColumns {
  std::uint64_t low;
  std::uint64_t high;

  // The first column at or after `from` (0 to 79) in the set, or 80.
  std::size_t FirstFrom(std::size_t from) const {
    std::uint64_t in_low = from >= 64 ? 0 : low & (~std::uint64_t{0} << from);
    if (in_low != 0) return static_cast<std::size_t>(std::countr_zero(in_low));
    std::uint64_t in_high = from <= 64 ? high : high & (~std::uint64_t{0} << (from - 64));
    return in_high != 0 ? 64 + static_cast<std::size_t>(std::countr_zero(in_high))
                        : kLineFieldLength;
  }
  // One past the last column in the set; 0 when it is empty.
  std::size_t EndOfLast() const {
    if (high != 0) return 128 - static_cast<std::size_t>(std::countl_zero(high));
    return 64 - static_cast<std::size_t>(std::countl_zero(low));
  }
};

// The columns of a field that are not blanks, and those that hold each of
// two characters.
struct FieldScan {
  FieldColumns other_than_blank;
  FieldColumns first;
  FieldColumns second;
};

struct LineKernel {
  std::string_view name;
  // The shapes of the common lines from `in` on, one after another, as long
  // as each has a window's bytes in front of it before `in_end`, at most
  // `most` of them; tells how many it found into `shapes`. A line that is not
  // a common one ends the run of shapes.
  std::size_t (*find_lines)(const char* in, const char* in_end, std::size_t columns,
                            LineShape* shapes, std::size_t most);
  // Scans the 80 characters at `field`.
  FieldScan (*scan_field)(const char* field, char first, char second);
};

// A kernel built for this processor family, with the test of whether the
// processor it runs on has the instructions it needs.
struct BuiltKernel {
  const LineKernel* kernel;
  bool (*runs_here)();
};

// The kernels built for this processor family, best first; the scalar
// kernel, which runs everywhere, is always the last.
std::span<const BuiltKernel> BuiltLineKernels();

// The kernel the run uses. It is chosen before main, as the best one this
// processor runs, and is the one record of the run kept outside it: it
// describes the processor, not the run, and a call through it pays no check
// of whether it has been chosen.
extern const LineKernel* active_line_kernel;
inline const LineKernel& ActiveLineKernel() {
  return *active_line_kernel;
}

// Makes the run use the kernel of that name from now on (the tests try every
// one). False, and nothing changed, when it is not built or this processor
// cannot run it.
bool UseVectorPath(std::string_view kernel_name);

// For every column, a window into this table chooses either the text's byte
// (0xff) or a blank (0).
inline constexpr std::array<char, 2 * kLineFieldLength> kKeepText = [] {
  std::array<char, 2 * kLineFieldLength> keep{};
  for (std::size_t i = 0; i < kLineFieldLength; ++i) keep[i] = static_cast<char>(0xff);
  return keep;
}();

// Fills the field with the first `length` of the bytes at `window`, which
// has a field's length of bytes in front of it, and blanks after them: a few
// vector instructions, where a copy and a fill sized by the text would be two
// calls.
inline void FillFromWindow(LineField& field, const char* window, std::size_t length) {
  const char* keep = kKeepText.data() + kLineFieldLength - length;
  for (std::size_t i = 0; i < kLineFieldLength; ++i) {
    field[i] = static_cast<char>((window[i] & keep[i]) | (' ' & ~keep[i]));
  }
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_LINE_KERNEL_H_
