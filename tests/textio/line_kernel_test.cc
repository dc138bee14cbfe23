// Every line kernel this processor runs reads each line as the line rules
// do (tests/support/reference.h): the same field, the same line end, the same
// listed text, the same parts of a field, and it takes exactly the common
// lines, so a kernel that took none could not pass. Each kernel is its own
// test, so a fault fails the kernel that has it and no other.
#include "textio/line_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/reference.h"

namespace zento::textio {
namespace {

struct LineCase {
  const char* name;
  std::string line;  // the bytes of the line and what follows it
  bool common;       // whether a kernel takes it
};

const LineCase kLineCases[] = {
    {"empty line, CR LF", "\r\nnext", true},
    {"empty line, LF", "\nnext", true},
    {"short line", "      X = 1\r\nnext", true},
    {"blanks only", "      \r\nnext", true},
    {"trailing blanks", "  A   \r\nnext", true},
    {"a tab at the end is text", "\tA\t\r\nnext", true},
    {"63 characters", std::string(63, 'a') + "\r\n", true},
    {"64 characters", std::string(64, 'a') + "\r\n", true},
    {"65 characters", std::string(65, 'a') + "\n", true},
    {"72 characters", std::string(72, 'a') + "\r\n", true},
    {"blanks from column 65 to 72", std::string(64, 'a') + std::string(8, ' ') + "b\r\n", true},
    {"text only past column 72", std::string(72, ' ') + "seq\r\n", true},
    {"79 characters", std::string(79, 'a') + "\r\n", true},
    {"80 characters", std::string(80, 'a') + "\r\n", true},
    {"CR in column 80", std::string(79, 'a') + "\r\n", true},
    {"81 characters", std::string(81, 'a') + "\r\n", true},
    {"card line with a comment", std::string(80, 'c') + " ! note\r\n", true},
    {"long line, CR in the dropped part", std::string(90, 'c') + "\rx\r\n", true},
    {"LF at byte 127", std::string(127, 'L') + "\n", true},
    {"LF at byte 128", std::string(128, 'L') + "\n", true},
    {"free-form line of 300 bytes", std::string(298, 'f') + "\r\n", true},
    {"LF at the last byte of the reach", std::string(kLineReach - 1, 'L') + "\n", true},
    {"LF just past the reach", std::string(kLineReach, 'L') + "\n", false},
    {"CR LF across 64 bytes", std::string(63, 'a') + "\r\n", true},
    {"lone CR at byte 63", std::string(63, 'a') + "\rb\r\n", false},
    {"lone CR past column 80", std::string(100, 'c') + "\rx\r\n", true},
    {"lone CR in column 80", std::string(79, 'c') + "\rx\r\n", false},
    {"lone CR after the field is full", std::string(80, 'c') + "\rx\r\n", true},
    {"lone CR", "abc\rdef\r\n", false},
    {"lone CR at the end of the text", std::string(70, 'a') + "\rz\n", false},
    {"CR CR LF", "abc\r\r\n", false},
    {"Ctrl-Z and NUL inside", std::string("a\x1a\0b\r\n", 6), true},
    // Error-file lines, scanned for the marker and the ")" after it as they
    // are read.
    {"message line", "MAIN.FOR(217) : error F2115: text\r\n", true},
    {"marker ending at byte 63", std::string(59, ' ') + ".FOR(12) x\r\n", true},
    {"marker across byte 64", std::string(61, 'x') + ".FOR(1)\r\n", true},
    {"marker in the last columns", std::string(75, ' ') + ".FOR(\r\n", true},
    {"marker past the field", std::string(78, 'a') + ".FOR(1)\r\n", true},
    {"marker ends the text", "abc.FOR(\r\n) next", true},
    {"number field not closed", "A.FOR(12\r\n) next", true},
    {"marker across the line end", "x.FO\r\nR(1)", true},
    {"\")\" before the marker", ") A.FOR(7)\n", true},
    {"marker twice", "X.FOR(1).FOR(2)\r\n", true},
    {"marker in lower case", "MAIN.for(12)\r\n", true},
    {"many full stops", " IF (A .GT. B .AND. C .FOR. D) X.F.FOR(3)\r\n", true},
};

// The bytes of a case with a window's worth of text behind them.
std::string Bytes(const LineCase& c) {
  return c.line + std::string(2 * kLineWindow, 'z') + "\n";
}

std::vector<const LineKernel*> KernelsThatRunHere() {
  std::vector<const LineKernel*> kernels;
  for (const BuiltKernel& built : BuiltLineKernels()) {
    if (built.runs_here()) kernels.push_back(built.kernel);
  }
  return kernels;
}

// The listing lines a kernel lays out: a hole of seven bytes, the written
// length of the first 72 characters, CR LF; `last` is where the last one
// laid out begins in `bytes`.
std::string LaidOut(const LineKernel& kernel, const std::string& bytes, std::size_t most,
                    std::size_t& found, std::size_t& last) {
  std::vector<char> out(most * kLayoutRoom + kLayoutRoom);
  std::vector<std::uint64_t> prefixes(most);
  std::memcpy(prefixes.data(), "NNNNNNN", 7);
  for (std::uint64_t& prefix : prefixes) prefix = prefixes[0];
  LinePieces pieces;
  LineLayout layout{bytes.data(),
                    bytes.data() + bytes.size(),
                    out.data(),
                    out.data() + out.size(),
                    72,
                    7,
                    prefixes.data(),
                    most};
  layout.pieces = &pieces;
  found = kernel.lay_out_lines(layout);
  last = layout.last == nullptr ? std::string::npos
                                : static_cast<std::size_t>(layout.last - bytes.data());
  return std::string(out.data(), static_cast<std::size_t>(layout.out - out.data()));
}

class EveryKernel : public ::testing::TestWithParam<const LineKernel*> {
 protected:
  const LineKernel& kernel() const { return *GetParam(); }
};

// The bytes a kernel takes for the line at the start of `bytes`, by the
// rules.
std::size_t CommonLength(std::string_view bytes) {
  return reference::CommonLineLength(bytes, kLineWindow, kLineReach);
}

// The parts of a field as the rules find them: its written length, its
// first marker and the first ")" from there on.
FieldParts PartsByTheRules(const std::string& field) {
  std::size_t marker = std::min(field.find(".FOR("), kLineFieldLength);
  std::size_t close = marker == kLineFieldLength
                          ? kLineFieldLength
                          : std::min(field.find(')', marker), kLineFieldLength);
  return FieldParts{reference::Written(field).size(), marker, close};
}

void ExpectSameParts(const FieldParts& parts, const FieldParts& expected) {
  EXPECT_EQ(parts.written, expected.written);
  EXPECT_EQ(parts.text, expected.text);
  EXPECT_EQ(parts.after, expected.after);
}

TEST_P(EveryKernel, ReadsTheCommonLineAsTheRulesDo) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Bytes(c);
    const std::string expected = reference::Lines(bytes)[0];
    const std::size_t end = bytes.find('\n') + 1;
    ASSERT_EQ(CommonLength(bytes), c.common ? end : 0);  // the table and the rules agree
    LineField field;
    field.fill('?');
    std::size_t taken = kernel().take_line(bytes.data(), bytes.data() + bytes.size(), field.data());
    EXPECT_EQ(taken, c.common ? end : 0);
    if (taken > 0) {
      EXPECT_EQ(std::string(field.data(), field.size()), expected);
    }
    std::size_t found = 0;
    std::size_t last = 0;
    std::string listed = LaidOut(kernel(), bytes, 1, found, last);
    EXPECT_EQ(found, c.common ? 1U : 0U);
    if (found == 1) {
      EXPECT_EQ(listed,
                "NNNNNNN" + std::string(reference::Written(expected.substr(0, 72))) + "\r\n");
      EXPECT_EQ(last, 0U);
    }
    ExpectSameParts(kernel().find_parts(expected.data(), ".FOR(", 5, ')'),
                    PartsByTheRules(expected));
    // The error file's reading: the same line, scanned where it lies.
    field.fill('?');
    FieldParts parts{99, 99, 99};
    taken =
        kernel().take_error_line(bytes.data(), bytes.data() + bytes.size(), field.data(), parts);
    EXPECT_EQ(taken, c.common ? end : 0);
    if (taken > 0) {
      EXPECT_EQ(std::string(field.data(), field.size()), expected);
      ExpectSameParts(parts, PartsByTheRules(expected));
    }
  }
}

// Many lines at once, across the edges of the vectors and of the window:
// every kernel lays out the lines the rules read, as long as they are common
// ones, and stops at the first that is not.
TEST_P(EveryKernel, LaysOutARunOfLinesAsTheRulesDo) {
  std::string bytes;
  for (const LineCase& c : kLineCases) bytes += c.line.substr(0, c.line.find('\n') + 1);
  for (std::size_t length = 0; length <= 130; length += 3) {
    bytes += std::string(length, static_cast<char>('A' + length % 26)) + "\r\n";
  }
  // Long lines, and lone CRs, where the 64 bytes of the vectors end.
  for (std::size_t length = 131; length <= kLineReach + 2; length += 29) {
    bytes += std::string(length, static_cast<char>('a' + length % 26)) + "\n";
    bytes += std::string(length % 64, 'r') + "\r" + std::string(length % 50, 'x') + "\r\n";
  }
  bytes += std::string(2 * kLineWindow, 'z');
  for (std::size_t start = 0; start < bytes.size(); start = bytes.find('\n', start) + 1) {
    SCOPED_TRACE("from byte " + std::to_string(start));
    std::string from = bytes.substr(start);
    std::string expected;
    std::size_t expected_found = 0;
    std::size_t expected_last = std::string::npos;
    for (std::size_t at = 0; expected_found < 64;) {
      std::size_t length = CommonLength(std::string_view(from).substr(at));
      if (length == 0) break;
      std::string field = reference::Lines(from.substr(at, length))[0];
      expected += "NNNNNNN" + std::string(reference::Written(field.substr(0, 72))) + "\r\n";
      expected_last = at;
      ++expected_found;
      at += length;
    }
    std::size_t found = 0;
    std::size_t last = 0;
    EXPECT_EQ(LaidOut(kernel(), from, 64, found, last), expected);
    EXPECT_EQ(found, expected_found);
    EXPECT_EQ(last, expected_last);
    if (bytes.find('\n', start) == std::string::npos) break;
  }
}

// The echoes of a run of plain error-file lines, straight from the block
// into the console's: every kernel echoes the lines the rules echo, with
// as much room as it is given, and reads the line it stops at, a message
// line or an echo without its room, into the field with its parts.
TEST_P(EveryKernel, EchoesARunOfPlainLinesAsTheRulesDo) {
  std::string bytes;
  for (const LineCase& c : kLineCases) bytes += c.line.substr(0, c.line.find('\n') + 1);
  for (std::size_t length = 0; length <= 130; length += 3) {
    bytes += std::string(length, static_cast<char>('A' + length % 26)) + "\r\n";
    if (length % 27 == 0) bytes += std::string(length % 70, ' ') + "X.FOR(" + "\r\n";
  }
  bytes += std::string(2 * kLineWindow, 'z');
  std::uint64_t start = 0;
  std::memcpy(&start, "\r\n ", 3);
  for (std::size_t from = 0; from < bytes.size(); from = bytes.find('\n', from) + 1) {
    std::string in = bytes.substr(from);
    for (std::size_t room : {std::size_t{0}, std::size_t{82}, std::size_t{83}, std::size_t{84},
                             std::size_t{85}, std::size_t{300}, std::size_t{1} << 16}) {
      SCOPED_TRACE("from byte " + std::to_string(from) + ", room " + std::to_string(room));
      reference::EchoRun expected = reference::PlainEchoes(in, room, kLineWindow, kLineReach);
      std::vector<char> out(room);  // exactly: ASan sees any overrun
      LineField field;
      field.fill('?');
      EchoLayout layout{
          in.data(), in.data() + in.size(), out.data(), out.data() + out.size(), start, 3,
          78,        field.data()};
      bool left = kernel().echo_lines(layout);
      EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(layout.out - out.data())),
                expected.echoed);
      EXPECT_EQ(static_cast<std::size_t>(layout.in - in.data()), expected.taken);
      ASSERT_EQ(left, expected.left.has_value());
      if (left) {
        EXPECT_EQ(std::string(field.data(), field.size()), *expected.left);
        ExpectSameParts(layout.parts, PartsByTheRules(*expected.left));
      }
    }
    if (bytes.find('\n', from) == std::string::npos) break;
  }
}

// Lines across the pieces a kernel looks through first for their LFs (the
// AVX2 and AVX-512 kernels; the others lay out one line at a time, and must
// agree all the same), laid out by calls on one layout as the listing makes
// them: each call for `most` lines in turn, into a fresh output block of
// `room` bytes, as after a due line's messages.
struct PieceCase {
  const char* name;
  std::string bytes;  // from the first line's start, the window's bytes included
  std::vector<std::size_t> most;
  std::size_t room;
};

// Short lines of 0 to 70 characters with both line ends, `n` bytes or more
// of them.
std::string ShortLines(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < n; ++i) {
    std::string text(i * 7 % 71, static_cast<char>('a' + i % 26));
    if (i % 5 == 0 && !text.empty()) text.back() = ' ';
    bytes += text + (i % 3 == 0 ? "\n" : "\r\n");
  }
  return bytes;
}

// Short lines up to `at`, then `line` (which begins there), then short lines
// to two pieces and a window past it.
std::string At(std::size_t at, const std::string& line) {
  std::string bytes = ShortLines(at);
  // The short lines end where `line` begins: the last is cut or padded.
  std::size_t last = bytes.rfind('\n', at - 1);
  bytes.resize(last + 1);
  if (at - bytes.size() > 1) bytes += std::string(at - bytes.size() - 2, 'p') + "\r\n";
  if (at - bytes.size() == 1) bytes += "\n";
  return bytes + line + ShortLines(2 * kPieceSize + kLineWindow);
}

// Lines of `length` bytes, their CR LF included, `n` bytes or more of them.
std::string LinesOf(std::size_t length, std::size_t n) {
  std::string bytes;
  while (bytes.size() < n) bytes += std::string(length - 2, 'w') + " x\r\n";
  return bytes;
}

const PieceCase kPieceCases[] = {
    {"lines over several pieces", ShortLines(5 * kPieceSize), {64}, 1 << 20},
    {"an empty line first, LF", "\n" + ShortLines(3 * kPieceSize), {64}, 1 << 20},
    {"an empty line first, CR LF", "\r\n" + ShortLines(3 * kPieceSize), {64}, 1 << 20},
    {"a lone CR inside a piece", At(kPieceSize + 100, "abc\rdef\r\n"), {64}, 1 << 20},
    {"a lone CR in the dropped part",
     At(kPieceSize + 100, std::string(90, 'c') + "\rx\r\n"),
     {64},
     1 << 20},
    {"a CR on a piece's last byte",
     At(kPieceSize - 20, std::string(19, 'e') + "\r\n"),
     {64},
     1 << 20},
    {"a lone CR on a piece's last byte",
     At(kPieceSize - 20, std::string(19, 'e') + "\rz\r\n"),
     {64},
     1 << 20},
    {"a CR LF across two vectors",
     At(kPieceSize + 64, std::string(63, 'v') + "\r\n"),
     {64},
     1 << 20},
    {"a line begun in the piece before",
     At(kPieceSize - 50, std::string(150, 'b') + "\r\n"),
     {64},
     1 << 20},
    {"an empty line at a piece's start", At(kPieceSize, "\r\n"), {64}, 1 << 20},
    {"lines at the window's end", ShortLines(kPieceSize + kLineWindow + 300), {64}, 1 << 20},
    {"a first piece past the window", ShortLines(kPieceSize + kLineWindow - 100), {64}, 1 << 20},
    {"a line past the reach",
     At(kPieceSize + 200, std::string(kLineReach + 10, 'r') + "\r\n"),
     {64},
     1 << 20},
    {"a line at the reach's end",
     At(kPieceSize + 200, std::string(kLineReach - 1, 'r') + "\n"),
     {64},
     1 << 20},
    {"one line a call", ShortLines(3 * kPieceSize), {1}, 1 << 20},
    {"two lines a call", ShortLines(3 * kPieceSize), {2}, 1 << 20},
    {"one line and more a call, in turn",
     ShortLines(4 * kPieceSize),
     {1, 2, 1, 1, 3, 64, 1, 50},
     1 << 20},
    {"a call resumes within a piece", ShortLines(4 * kPieceSize), {7, 64, 13}, 1 << 20},
    {"room for a few lines a call", ShortLines(3 * kPieceSize), {64}, 3 * kLayoutRoom + 40},
    {"long lines, then short ones",
     LinesOf(300, 3 * kPieceSize) + ShortLines(4 * kPieceSize),
     {64},
     1 << 20},
    {"short lines, then long ones, then short",
     ShortLines(2 * kPieceSize) + LinesOf(300, 3 * kPieceSize) + ShortLines(3 * kPieceSize),
     {50, 1, 64},
     1 << 20},
    {"lines of 127 and 129 bytes",
     LinesOf(127, 2 * kPieceSize) + LinesOf(129, 3 * kPieceSize) + LinesOf(127, 3 * kPieceSize),
     {64},
     1 << 20},
};

// One case: the calls in turn, up to the first that lays out no line.
void LaysOutAcrossPieces(const LineKernel& kernel, const PieceCase& c) {
  const std::string& bytes = c.bytes;
  std::vector<std::uint64_t> prefixes(64);
  LinePieces pieces;
  LineLayout layout{
      bytes.data(), bytes.data() + bytes.size(), nullptr, nullptr, 72, 7, prefixes.data(), 0};
  layout.pieces = &pieces;
  std::size_t at = 0;     // where the rules have the next line begin
  std::size_t lines = 0;  // lines laid out so far
  for (std::size_t call = 0;; ++call) {
    SCOPED_TRACE("call " + std::to_string(call) + ", from byte " + std::to_string(at));
    const std::size_t most = c.most[call % c.most.size()];
    // The lines the rules have this call lay out, each with its number.
    std::string expected;
    std::size_t expected_found = 0;
    std::size_t expected_last = std::string::npos;
    for (std::size_t left = c.room; expected_found < most && left >= kLayoutRoom;) {
      std::size_t length = CommonLength(std::string_view(bytes).substr(at));
      if (length == 0) break;
      std::string field = reference::Lines(bytes.substr(at, length))[0];
      std::string line = reference::NumberColumns(static_cast<std::int64_t>(lines + 1)) +
                         std::string(reference::Written(field.substr(0, 72))) + "\r\n";
      expected += line;
      left -= line.size();
      expected_last = at;
      at += length;
      ++expected_found;
      ++lines;
    }
    for (std::size_t i = 0; i < most; ++i) {
      std::memcpy(
          &prefixes[i],
          reference::NumberColumns(static_cast<std::int64_t>(lines - expected_found + i + 1))
              .data(),
          7);
    }
    std::vector<char> out(c.room);  // exactly: ASan sees any overrun
    layout.out = out.data();
    layout.out_end = out.data() + out.size();
    layout.most = most;
    layout.last = nullptr;
    std::size_t found = kernel.lay_out_lines(layout);
    ASSERT_EQ(found, expected_found);
    EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(layout.out - out.data())), expected);
    if (found == 0) break;
    EXPECT_EQ(static_cast<std::size_t>(layout.last - bytes.data()), expected_last);
    ASSERT_EQ(static_cast<std::size_t>(layout.in - bytes.data()), at);
  }
  EXPECT_GT(lines, 50U) << "the case ends too soon";
}

// A block with nothing in it, as a file read to its end leaves it, may
// start at null: no line is laid out, and no place is made from it. (A
// block shorter than a piece and its window is the table's "a first piece
// past the window".)
TEST_P(EveryKernel, LaysOutNoLineOfAnEmptyBlock) {
  std::vector<std::uint64_t> prefixes(64);
  LinePieces pieces;
  std::vector<char> out(kLayoutRoom);
  LineLayout layout{nullptr, nullptr, out.data(),      out.data() + out.size(),
                    72,      7,       prefixes.data(), 64};
  layout.pieces = &pieces;
  EXPECT_EQ(kernel().lay_out_lines(layout), 0U);
  EXPECT_EQ(layout.in, nullptr);
  EXPECT_EQ(layout.out, out.data());
}

TEST_P(EveryKernel, LaysOutLinesAcrossPiecesAsTheRulesDo) {
  for (const PieceCase& c : kPieceCases) {
    SCOPED_TRACE(c.name);
    LaysOutAcrossPieces(kernel(), c);
  }
}

INSTANTIATE_TEST_SUITE_P(ThisProcessor, EveryKernel, ::testing::ValuesIn(KernelsThatRunHere()),
                         [](const ::testing::TestParamInfo<const LineKernel*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
}  // namespace zento::textio
