// A fortran file several blocks long, with lines of every length up to 100,
// longer ones to past the line kernels' reach, and every kind of line end,
// listed the same wherever the blocks happen to end: the listing of each is
// compared with one made by the line rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/program.h"
#include "support/reference.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "textio/line_kernel.h"
#include "textio/text_file.h"

namespace zento::testing {
namespace {

// What may stand between a line's text and the next line: the ends the
// compiler and editors write, a lone CR with text after it, and characters
// that are ordinary inside a line (tab, Ctrl-Z, NUL) before a CR LF.
constexpr std::string_view kLineEnds[] = {
    "\r\n", "\n", "\rdropped\r\n", "\t\r\n", std::string_view("\x1a\0x\r\n", 5), "\r\r\n",
};

// A line of `length` characters whose last one is not a blank, with some
// blanks inside it (trailing ones within column 72 must go).
std::string LineText(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += (i % 7 == 3) ? ' ' : static_cast<char>('A' + i % 26);
  if (!text.empty() && length % 3 == 0) text.back() = ' ';
  return text;
}

// Every length from 0 to 100 with every line end, a line longer than a
// block, and then again, until the file spans several blocks.
std::string SourceBytes(std::size_t shift) {
  std::string bytes(shift, 'S');
  bytes += "\r\n";
  while (bytes.size() < 3 * textio::kBlockSize) {
    for (std::size_t length = 0; length <= 100; ++length) {
      for (std::string_view end : kLineEnds) bytes.append(LineText(length)).append(end);
    }
    // The long lines of free-form sources, to past the kernels' reach.
    for (std::size_t length = 101; length <= textio::kLineReach + 70; length += 13) {
      for (std::string_view end : kLineEnds) bytes.append(LineText(length)).append(end);
    }
    bytes.append(std::string(textio::kBlockSize + 1024, 'L')).append("\r\n");
  }
  bytes += "      END";  // the last line has no line end
  return bytes;
}

// The listing by the line rules (support/reference.h).
std::string ListingByRules(std::string_view bytes) {
  std::string listing;
  int number = 0;
  for (const std::string& field : reference::Lines(bytes)) {
    listing.append(reference::ListingLine(++number, field)).append("\r\n");
  }
  return listing;
}

// Compares a listing as a whole but reports only its first difference, so
// that a failure does not print half a megabyte.
void ExpectSameBytes(const std::string& listing, const std::string& expected) {
  auto [got, want] =
      std::mismatch(listing.begin(), listing.end(), expected.begin(), expected.end());
  EXPECT_TRUE(got == listing.end() && want == expected.end())
      << "first difference at byte " << (got - listing.begin()) << ": got \""
      << std::string(got, std::min(got + 40, listing.end())) << "\", expected \""
      << std::string(want, std::min(want + 40, expected.end())) << "\"";
}

// The line kernel that finds the common line and scans error-file lines is
// chosen when the program starts; the test helper zento_faulty, which is
// zento with switches of its own, makes it take another one. Every kernel
// this processor can run must list the same bytes.
std::vector<std::pair<std::string, Outcome>> RunOnEveryPath(const TempDir& dir) {
  std::vector<std::pair<std::string, Outcome>> runs;
  for (const textio::BuiltKernel& built : textio::BuiltLineKernels()) {
    if (!built.runs_here()) continue;
    std::string name(built.kernel->name);
    Invocation invocation;
    invocation.program = ZENTO_FAULTY;
    invocation.arguments = {"--line-kernel=" + name, "--", "big.for", "big.err", "big.lst"};
    invocation.directory = dir.path().string();
    Outcome run = RunCommand(invocation);
    run.out += ReadFile(dir / "big.lst");  // compared as one, after the console
    runs.emplace_back(name, run);
  }
  return runs;
}

TEST(LongInput, ListsEveryLineLengthAndLineEndWhereverTheBlocksEnd) {
  // Each shift moves every block end to another place within its line,
  // around the 80 characters of a field among them.
  for (std::size_t shift : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 77, 78, 79, 80, 81, 82, 95}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    TempDir dir;
    std::string source = SourceBytes(shift);
    dir.Write("big.for", source);
    dir.Write("big.err", "");
    for (const auto& [path, run] : RunOnEveryPath(dir)) {
      SCOPED_TRACE(path);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      ExpectSameBytes(run.out, " \r\n" + ListingByRules(source));
    }
  }
}

// An error file of compiler messages for line 1 with texts of every length
// and every line end; each message line is the line's text up to its first
// CR, at most 80 characters, without trailing blanks.
std::string ErrorBytes(std::size_t shift) {
  std::string bytes(shift, 'S');
  bytes += "\r\n";
  while (bytes.size() < 3 * textio::kBlockSize) {
    for (std::size_t length = 0; length <= 100; ++length) {
      for (std::string_view end : kLineEnds) {
        bytes.append("BIG.FOR(1) : ").append(LineText(length)).append(end);
      }
    }
  }
  return bytes;
}

std::string MessageLinesByRules(std::string_view bytes) {
  std::string lines;
  for (const std::string& field : reference::Lines(bytes)) {
    if (!reference::FindField(field)) continue;
    lines.append(reference::Written(field)).append("\r\n");
  }
  return lines;
}

TEST(LongInput, ListsEveryMessageLengthAndLineEndWhereverTheBlocksEnd) {
  for (std::size_t shift : {0, 13, 78, 79, 80, 81}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    TempDir dir;
    std::string errors = ErrorBytes(shift);
    dir.Write("big.for", "      END\r\n");
    dir.Write("big.err", errors);
    for (const auto& [path, run] : RunOnEveryPath(dir)) {
      SCOPED_TRACE(path);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      std::string listing = run.out.substr(run.out.find("     1       END\r\n"));
      ExpectSameBytes(listing, "     1       END\r\n" + MessageLinesByRules(errors));
    }
  }
}

// Plain lines of every length and line end, lines that hold the marker but
// make no message (in lower case, beginning past column 76 or past the
// field, without a number field), lines of blanks and tabs, and now and then
// a message: each line is shown once, in order, as the echo rules show it,
// whether a run of plain lines is shown straight from the block or a line
// at a time, wherever the blocks of the error file and the console end.
std::string PlainLineBytes(std::size_t shift) {
  const std::string plain_with_marker[] = {
      "MAIN.for(12) : lower case",
      std::string(76, 'x') + ".FOR(1) : past column 76",
      std::string(75, 'x') + ".FOR(1) : its number field past the field",
      std::string(90, 'y') + "A.FOR(1) : past the field",
      "A.FOR() : no number field",
      "A.FOR(1 : no closing parenthesis",
      "A.FOR(1234567890) : a number field of 10 characters",
      " \t  \t",
      std::string(78, ' ') + "x",
  };
  std::string bytes(shift, 'S');
  bytes += "\r\n";
  while (bytes.size() < 3 * textio::kBlockSize) {
    for (std::size_t length = 0; length <= 100; ++length) {
      for (std::string_view end : kLineEnds) bytes.append(LineText(length)).append(end);
      if (length % 25 == 0) bytes.append("BIG.FOR(1) : error F2115: text\r\n");
      // Its ")" in column 65, the last that a scan of the line's first 64
      // bytes does not see.
      if (length % 25 == 1) bytes.append(std::string(55, 'm') + "BIG.FOR(1)\r\n");
    }
    for (const std::string& line : plain_with_marker) bytes.append(line).append("\r\n");
  }
  return bytes;
}

TEST(LongInput, EchoesEveryPlainLineWhereverTheBlocksEnd) {
  for (std::size_t shift : {0, 1, 13, 40, 78, 79, 80, 81}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    TempDir dir;
    std::string errors = PlainLineBytes(shift);
    dir.Write("big.for", "      END\r\n");
    dir.Write("big.err", errors);
    std::string echo;
    for (const std::string& field : reference::Lines(errors)) {
      for (const std::string& line : reference::EchoLines(field)) {
        echo.append(echo.empty() ? "" : "\r\n").append(line);
      }
    }
    std::string expected =
        echo + "\r\n \r\n\r\n" + "     1       END\r\n" + MessageLinesByRules(errors);
    for (const auto& [path, run] : RunOnEveryPath(dir)) {
      SCOPED_TRACE(path);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      ExpectSameBytes(run.out, expected);
    }
  }
}

// A message after lines on both sides of where the number columns turn to
// asterisks, and after lines the fast path leaves to the general one (a lone
// CR, a line longer than a block): each is written after the line it names.
TEST(LongInput, WritesMessagesAmongAMillionLinesOnEveryPath) {
  constexpr int kLines = 1000004;
  const std::vector<int> named = {1, 7, 8, 500000, 999999, 1000000, 1000001, kLines};
  std::string source;
  std::string listing;
  std::string errors;
  std::size_t next = 0;
  for (int line = 1; line <= kLines; ++line) {
    std::string text = LineText(static_cast<std::size_t>(line % 97));
    std::string end = "\r\n";
    if (line == 8) end = "\rdropped\r\n";
    if (line == 999998) text += std::string(textio::kBlockSize + 2048, 'L');
    source += text + end;
    std::string field = text.substr(0, 80);
    field.resize(80, ' ');
    listing.append(reference::ListingLine(line, field)).append("\r\n");
    while (next < named.size() && named[next] == line) {
      std::string message = "BIG.FOR(" + std::to_string(line) + ") : error F2115: text";
      errors += message + "\r\n";
      listing += message + "\r\n";
      ++next;
    }
  }
  TempDir dir;
  dir.Write("big.for", source);
  dir.Write("big.err", errors);
  for (const auto& [path, run] : RunOnEveryPath(dir)) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::size_t listed = run.out.find("     1 ");
    ASSERT_NE(listed, std::string::npos);
    ExpectSameBytes(run.out.substr(listed), listing);
  }
}

}  // namespace
}  // namespace zento::testing
