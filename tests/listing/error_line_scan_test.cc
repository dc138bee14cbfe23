// The error-file scan gives the same parts of a line on every line kernel
// this processor can run: its written length, where its first marker begins
// and the first ")" after it, at the edges of the field and of the vectors.
#include <gtest/gtest.h>

#include <string>

#include "listing/message_scanner.h"
#include "textio/line_kernel.h"

namespace zento::listing {
namespace {

TEST(ScanErrorLine, FindsTheSamePartsOnEveryPath) {
  struct Case {
    std::string line;
    std::size_t written;
    std::size_t marker;  // 80: none
    std::size_t close;   // 80: none, or no marker
  } cases[] = {
      {"", 1, 80, 80},
      {"MAIN.FOR(217) : error", 21, 4, 12},
      {") A.FOR(7)", 10, 3, 9},
      {"X.FOR(1).FOR(2)", 15, 1, 7},
      {"MAIN.for(12) . F.FO.FOR", 23, 80, 80},
      {std::string(75, ' ') + ".FOR(", 80, 75, 80},
      {std::string(76, ' ') + ".FOR", 80, 80, 80},
      {std::string(59, ' ') + ".FOR(1234)", 69, 59, 68},
      {std::string(63, 'x') + ".FOR(1)" + std::string(9, ' ') + "\t", 80, 63, 69},
      {std::string(64, ' ') + "\t", 65, 80, 80},
      {std::string(79, ' ') + ")", 80, 80, 80},
  };
  const textio::LineKernel& chosen = textio::ActiveLineKernel();
  for (const textio::BuiltKernel& built : textio::BuiltLineKernels()) {
    if (!textio::UseLineKernel(built.kernel->name)) continue;
    for (const Case& c : cases) {
      textio::LineField line;
      textio::FillField(line, c.line);
      ErrorLineParts parts = ScanErrorLine(line);
      SCOPED_TRACE(std::string(built.kernel->name) + ": \"" + c.line + "\"");
      EXPECT_EQ(parts.written, c.written);
      EXPECT_EQ(parts.marker, c.marker);
      EXPECT_EQ(parts.close, c.close);
    }
  }
  textio::UseLineKernel(chosen.name);
}

}  // namespace
}  // namespace zento::listing
