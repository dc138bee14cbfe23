#include "listing/listing_line.h"

#include <algorithm>

#include "textio/line_kernel.h"

namespace zento::listing {
namespace {

// The lines the kernel lays out in one call: enough to spread the call over
// many lines, few enough that their number columns stay in a few cache lines.
constexpr std::size_t kLinesAtOnce = 64;

}  // namespace

// The kernel lays out the lines with their number columns, counted here
// ahead of it, and their line ends.
bool ListLines(ListingRun& run) {
  const textio::LineKernel& kernel = textio::ActiveLineKernel();
  std::array<std::uint64_t, kLinesAtOnce> words;
  textio::LinePieces pieces;  // kept across the due lines: their messages leave the block be
  textio::LineLayout layout{run.in,         run.in_end,  run.out,      run.out_end,
                            kListedColumns, kTextColumn, words.data(), 0};
  layout.pieces = &pieces;
  while (true) {
    if (run.count == run.last) {
      if (run.at_last == nullptr || layout.last == nullptr) break;
      run.in = layout.in;
      run.out = layout.out;
      run.at_last(run, run.context);
      layout.out = run.out;
      layout.out_end = run.out_end;
      if (run.count == run.last) break;
    }
    layout.most = std::min(kLinesAtOnce, static_cast<std::size_t>(run.last - run.count));
    LineNumberField number = run.number;
    for (std::size_t i = 0; i < layout.most; ++i) {
      number.Advance();
      words[i] = number.word();
    }
    std::size_t found = kernel.lay_out_lines(layout);
    if (found == 0) break;
    run.count += static_cast<std::int32_t>(found);
    run.number = LineNumberField::FromWord(words[found - 1]);
    if (found < layout.most) break;
  }
  if (layout.last == nullptr) return false;
  run.in = layout.in;
  run.out = layout.out;
  return true;
}

}  // namespace zento::listing
