// Whole runs: the fortran file listed with the compiler's messages merged in.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

// Each test runs the program in a temporary directory of its own and compares the list file and
// the standard output byte for byte with text built here. List writes both inputs, runs the
// program, checks that the inputs still hold the same bytes and hands back the outcome with the
// list file's contents. Numbered lines and messages come from small helpers, so a test states only
// the order in which they must appear.
struct Listed {
  Outcome run;
  std::string list;
};

Listed List(const std::string& fortran, const std::string& error) {
  TempDir dir;
  dir.Write("t.for", fortran);
  dir.Write("t.err", error);
  Listed listed{RunZento({"t.for", "t.err", "t.lst"}, dir.path()), ""};
  EXPECT_EQ(ReadFile(dir / "t.for"), fortran) << "the fortran file is never changed";
  EXPECT_EQ(ReadFile(dir / "t.err"), error) << "the error file is never changed";
  // A run that leaves no list file gives an empty string, so a test's comparisons still go
  // through; the status in `run` tells how the run ended.
  if (std::filesystem::exists(dir / "t.lst")) listed.list = ReadFile(dir / "t.lst");
  return listed;
}

// The fortran file of `count` lines L1, L2, ...
std::string Lines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  return bytes;
}

// No line end is included: the list file and the echo on standard output place theirs differently,
// so callers add it.
std::string Message(int line) {
  return "T.FOR(" + std::to_string(line) + ") : error";
}

// Matches what Lines() puts on that line: number 2 gives "     2 L2" and CR LF.
std::string ListingLine(int number) {
  return NumberColumns(number) + "L" + std::to_string(number) + "\r\n";
}

TEST(ListingRun, CompleteRun) {
  Listed listed = List(Crlf({"      PROGRAM T", "      X = 1", "      END"}),
                       Crlf({"compiling T.FOR", "T.FOR(2) : error: example message", ""}));
  EXPECT_EQ(listed.run.status, 0);
  EXPECT_EQ(listed.run.err, "");
  EXPECT_EQ(listed.list, Crlf({"     1       PROGRAM T", "     2       X = 1",
                               "T.FOR(2) : error: example message", "     3       END"}));
  // The error file's empty last line is echoed as one blank behind the leading blank, hence two
  // blanks before the stop text.
  EXPECT_EQ(listed.run.out, " compiling T.FOR\r\n T.FOR(2) : error: example message\r\n  " +
                                std::string(kStopAfterOutput));
}

// Each message stands after the line it names, as soon as the listing has
// reached that line; messages no line will reach come at the end. None is
// ever dropped, and the error file is shown to its end.
TEST(ListingRun, EveryMessageIsWrittenWhereTheListingHasReachedItsLine) {
  struct Case {
    const char* name;
    std::vector<int> messages;  // line numbers, in error-file order
    std::vector<int> listing;   // listing line numbers, and -k for message k
  } cases[] = {
      {"two for line 5, one for line 9", {5, 5, 9}, {1, 2, 3, 4, 5, -1, -2, 6, 7, 8, 9, -3, 10}},
      {"last line", {10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}},
      {"out of order", {9, 5, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3, 10}},
      {"line 0 and a negative line before line 1",
       {0, -4, 2},
       {-1, -2, 1, 2, -3, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"line -1 is a message like any other", {-1, 3}, {-1, 1, 2, 3, -2, 4, 5, 6, 7, 8, 9, 10}},
      {"past the end, then more", {11, 4, 99999}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3}},
      {"an earlier line after a later one", {3, 2}, {1, 2, 3, -1, -2, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    std::string error = "compiling\r\n";
    // The "plain" line after each message must show up in the echo but never in the listing.
    for (int line : c.messages) error += Message(line) + "\r\n" + "plain\r\n";
    std::string expected;
    for (int entry : c.listing) {
      // Entry -k is message k counted from 1, so -2 picks messages[1].
      expected += entry > 0 ? ListingLine(entry)
                            : Message(c.messages[static_cast<std::size_t>(-entry - 1)]) + "\r\n";
    }
    Listed listed = List(Lines(10), error);
    EXPECT_EQ(listed.list, expected) << c.name;
    EXPECT_EQ(listed.run.status, 0) << c.name;
    std::string echo = " compiling";
    // The line end goes before each echoed line, leaving the last one open for the stop text to
    // follow.
    for (int line : c.messages) echo += "\r\n " + Message(line) + "\r\n plain";
    EXPECT_EQ(listed.run.out, echo + std::string(kStopAfterOutput)) << c.name;
  }
}

TEST(ListingRun, MessagesAfterTheEndOfAnEmptyFortranFile) {
  Listed listed = List("", Crlf({"T.FOR(1) : error", "after"}));
  // "after" names no line, so it is only echoed.
  EXPECT_EQ(listed.list, Crlf({"T.FOR(1) : error"}));
  EXPECT_EQ(listed.run.out, " T.FOR(1) : error\r\n after" + std::string(kStopAfterOutput));
}

TEST(ListingRun, EmptyInputs) {
  Listed listed = List("", "");
  EXPECT_EQ(listed.list, "");
  EXPECT_EQ(listed.run.out, kStopAlone);
  EXPECT_EQ(listed.run.status, 0);
  listed = List(Lines(2), Crlf({"no messages here"}));
  EXPECT_EQ(listed.list, ListingLine(1) + ListingLine(2));
}

TEST(ListingRun, ListingLinesShowColumns1To72AtTheirWrittenLength) {
  // The "b" marks column 72: a cut one column early would lose it, and one column late would let
  // the "S" in.
  std::string seventy_two = std::string(71, 'a') + "b";
  Listed listed = List(Crlf({"", "   ", seventy_two + "SEQ00030", "x  \t", "tail   ",
                             std::string(72, ' ') + "beyond"}),
                       "");
  // A line with nothing but blanks in columns 1 to 72 is listed as a single blank, while a tab is
  // no blank and keeps the blanks before it.
  EXPECT_EQ(listed.list, Crlf({"     1  ", "     2  ", "     3 " + seventy_two, "     4 x  \t",
                               "     5 tail", "     6  "}));
}

TEST(ListingRun, MessageLinesAreTheErrorLineUpToColumn80LessTrailingBlanks) {
  // The prefix is 11 characters, so the 69 letters end exactly at column 80.
  std::string long_message = "T.FOR(1) : " + std::string(69, 'm') + "CUT OFF HERE";
  Listed listed = List(Crlf({"x"}), Crlf({long_message, "T.FOR(1) : trailing   "}));
  EXPECT_EQ(listed.list, Crlf({"     1 x", long_message.substr(0, 80), "T.FOR(1) : trailing"}));
}

TEST(ListingRun, LineNumbersFrom999999OnShowAsterisks) {
  std::string fortran;
  fortran.reserve(2100000);
  for (int i = 0; i < 1000001; ++i) fortran += "\n";
  Listed listed = List(fortran, "");
  // Each listing line is 10 bytes: six number columns, two blanks, CR LF. The check must stop the
  // test on failure, since substr throws when its start lies past the end.
  ASSERT_EQ(listed.list.size(), 1000001U * 10);
  EXPECT_EQ(listed.list.substr(999998U * 10), "999999  \r\n******  \r\n******  \r\n");
}

TEST(ListingRun, OddlyShapedNumberFieldsArePlainLines) {
  Listed listed =
      List(Lines(1), Crlf({"T.FOR() : empty", "T.FOR(1234567890) : wide", "T.FOR(1 : open",
                           "t.for(1) : lower case", "C:\\F (X86)\\T.FOR(1) : path"}));
  EXPECT_EQ(listed.run.status, 0);
  // Only the last line counts as a message: the earlier parentheses in its path do not hide the
  // line number.
  EXPECT_EQ(listed.list, ListingLine(1) + "C:\\F (X86)\\T.FOR(1) : path\r\n");
}

}  // namespace
}  // namespace zento::testing
