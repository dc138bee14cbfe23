#include "listing/listing_line.h"

#include <algorithm>

#include "textio/line_kernel.h"

namespace zento::listing {
namespace {

// The lines whose shapes the kernel finds in one call: enough to spread the
// call over many lines, few enough to stay in a few cache lines.
constexpr std::size_t kShapesAtOnce = 16;

}  // namespace

// Per line: the kernel's shape, then the number word, one fixed copy of a
// field's length and three small stores.
bool ListLines(ListingRun& run, textio::LineField& field) {
  const textio::LineKernel& kernel = textio::ActiveLineKernel();
  const char* in = run.in;
  char* out = run.out;
  std::int32_t count = run.count;
  LineNumberField number = run.number;
  const char* last_line = nullptr;
  std::size_t last_text = 0;
  std::array<textio::LineShape, kShapesAtOnce> shapes;
  while (count < run.last) {
    std::size_t room = static_cast<std::size_t>(run.out_end - out) / kListingRoom;
    std::size_t most = std::min({kShapesAtOnce, room, static_cast<std::size_t>(run.last - count)});
    if (most == 0) break;
    std::size_t found = kernel.find_lines(in, run.in_end, kListedColumns, shapes.data(), most);
    for (std::size_t i = 0; i < found; ++i) {
      const textio::LineShape& shape = shapes[i];
      number.Advance();
      number.Store(out);
      std::memcpy(out + kTextColumn, in, textio::kLineFieldLength);
      out[kTextColumn] = shape.trimmed == 0 ? ' ' : in[0];  // an empty text is written as one blank
      std::size_t written = std::max<std::size_t>(shape.trimmed, 1);
      out[kTextColumn + written] = '\r';
      out[kTextColumn + written + 1] = '\n';
      out += kTextColumn + written + 2;
      last_line = in;
      last_text = shape.text;
      in += shape.end + 1;
    }
    count += static_cast<std::int32_t>(found);
    if (found < most) break;
  }
  if (last_line == nullptr) return false;
  run.in = in;
  run.out = out;
  run.count = count;
  run.number = number;
  textio::FillFromWindow(field, last_line, last_text);
  return true;
}

}  // namespace zento::listing
