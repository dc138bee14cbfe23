// The scalar kernel: the line shapes and field scans read a byte at a time,
// as the rules say them. It is the reference the vector kernels are tested
// against, and the kernel of every processor without one of its own.
#include <cstddef>
#include <cstdint>

#include "textio/line_kernel.h"

namespace zento::textio {
namespace {

// The shape of the line at `in`, which has a window's bytes in front of it;
// false when it is not a common line.
bool FindShape(const char* in, std::size_t columns, LineShape& shape) {
  std::size_t text = 0;
  while (text < kLineFieldLength && in[text] != '\r' && in[text] != '\n') ++text;
  std::size_t end = text;
  if (text == kLineFieldLength) {
    // A long line: the field takes its first 80 characters, and the line
    // ends at its first LF, whatever stands before it.
    while (end < kLineWindow && in[end] != '\n') ++end;
    if (end == kLineWindow) return false;
  } else if (in[text] == '\r') {
    // A CR ends the text; the line is a common one when an LF follows it.
    if (in[text + 1] != '\n') return false;
    end = text + 1;
  }
  std::size_t trimmed = text < columns ? text : columns;
  while (trimmed > 0 && in[trimmed - 1] == ' ') --trimmed;
  shape.text = static_cast<std::uint16_t>(text);
  shape.end = static_cast<std::uint16_t>(end);
  shape.trimmed = static_cast<std::uint16_t>(trimmed);
  return true;
}

std::size_t FindLines(const char* in, const char* in_end, std::size_t columns, LineShape* shapes,
                      std::size_t most) {
  std::size_t found = 0;
  while (found < most && static_cast<std::size_t>(in_end - in) >= kLineWindow &&
         FindShape(in, columns, shapes[found])) {
    in += shapes[found].end + 1;
    ++found;
  }
  return found;
}

FieldColumns ColumnsHolding(const char* field, char c) {
  FieldColumns columns{0, 0};
  for (std::size_t i = 0; i < kLineFieldLength; ++i) {
    if (field[i] != c) continue;
    if (i < 64) {
      columns.low |= std::uint64_t{1} << i;
    } else {
      columns.high |= std::uint64_t{1} << (i - 64);
    }
  }
  return columns;
}

FieldScan ScanField(const char* field, char first, char second) {
  FieldColumns blank = ColumnsHolding(field, ' ');
  FieldColumns other{~blank.low, ~blank.high & 0xffff};
  return {other, ColumnsHolding(field, first), ColumnsHolding(field, second)};
}

}  // namespace

extern const LineKernel kScalarKernel;
constinit const LineKernel kScalarKernel{"scalar", FindLines, ScanField};

}  // namespace zento::textio
