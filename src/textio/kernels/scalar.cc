// The scalar kernel: the line shapes and field scans read a byte at a time,
// as the rules say them. It is the reference the vector kernels are tested
// against, and the kernel of every processor without one of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
    while (end < kLineReach && in[end] != '\n') ++end;
    if (end == kLineReach) return false;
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

std::size_t LayOutLines(LineLayout& layout) {
  std::size_t found = 0;
  LineShape shape;
  while (found < layout.most &&
         static_cast<std::size_t>(layout.in_end - layout.in) >= kLineWindow &&
         static_cast<std::size_t>(layout.out_end - layout.out) >= kLayoutRoom &&
         FindShape(layout.in, layout.columns, shape)) {
    std::memcpy(layout.out, &layout.prefixes[found], layout.hole);
    layout.last = layout.in;
    ++found;
    for (std::size_t i = 0; i < kLineFieldLength; ++i) {
      layout.field[i] = i < shape.text ? layout.in[i] : ' ';
    }
    char* text = layout.out + layout.hole;
    std::size_t written = shape.trimmed == 0 ? 1 : shape.trimmed;
    for (std::size_t i = 0; i < written; ++i) text[i] = i < shape.trimmed ? layout.in[i] : ' ';
    text[written] = '\r';
    text[written + 1] = '\n';
    layout.out = text + written + 2;
    layout.in += shape.end + 1;
  }
  return found;
}

std::size_t TakeLine(const char* in, const char* in_end, char* field) {
  LineShape shape;
  if (static_cast<std::size_t>(in_end - in) < kLineWindow || !FindShape(in, 0, shape)) return 0;
  for (std::size_t i = 0; i < kLineFieldLength; ++i) field[i] = i < shape.text ? in[i] : ' ';
  return shape.end + std::size_t{1};
}

FieldParts FindParts(const char* field, const char* text, std::size_t length, char after) {
  std::size_t trimmed = kLineFieldLength;
  while (trimmed > 0 && field[trimmed - 1] == ' ') --trimmed;
  FieldParts parts{trimmed == 0 ? 1 : trimmed, kLineFieldLength, kLineFieldLength};
  for (std::size_t at = 0; at + length <= kLineFieldLength; ++at) {
    if (std::string_view(field + at, length) != std::string_view(text, length)) continue;
    parts.text = at;
    for (std::size_t i = at; i < kLineFieldLength && parts.after == kLineFieldLength; ++i) {
      if (field[i] == after) parts.after = i;
    }
    break;
  }
  return parts;
}

}  // namespace

extern const LineKernel kScalarKernel;
constinit const LineKernel kScalarKernel{"scalar", TakeLine, LayOutLines, FindParts};

}  // namespace zento::textio
