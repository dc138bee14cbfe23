// Error files and fortran files as Windows PowerShell 5.1 writes a redirected
// program's output (`FL32 t.for > temp.out`): UTF-16 with a byte-order mark.
// Each lists and echoes as its UTF-8 original, read from a disk file and from
// a pipe.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

using std::string_literals::operator""s;

std::string Example(const char* name) {
  return ReadFile(std::string(ZENTO_SOURCE_DIR) + "/examples/" + name);
}

enum class Order { kLittleEndian, kBigEndian };

// The code units in the byte order, after the mark.
std::string Marked(std::u16string_view units, Order order) {
  std::string bytes;
  for (char16_t unit : u"\uFEFF"s + std::u16string(units)) {
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>(unit >> 8);
    bytes += order == Order::kLittleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// An ASCII text as code units.
std::u16string Widened(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

struct Case {
  std::string name;
  std::string fortran;     // the fortran file as given
  std::string errors;      // the error file as given
  std::string as_fortran;  // the same in UTF-8
  std::string as_errors;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Case> Cases() {
  const std::string source = Example("main.for");
  const std::string errors = Example("main.err");
  const std::string t_for = "      PROGRAM T\r\n      END\r\n";
  std::vector<Case> cases;
  for (Order order : {Order::kLittleEndian, Order::kBigEndian}) {
    std::string in = order == Order::kLittleEndian ? "LittleEndian" : "BigEndian";
    cases.push_back(
        {"ExampleErrorFile" + in, source, Marked(Widened(errors), order), source, errors});
    cases.push_back(
        {"ExampleFortranFile" + in, Marked(Widened(source), order), errors, source, errors});
  }
  cases.push_back({"MarkAlone", t_for, "\xff\xfe", t_for, ""});
  cases.push_back({"OddByteCount", t_for, Marked(u"T.FOR(1) : e\r\nx", Order::kLittleEndian) + "\n",
                   t_for, "T.FOR(1) : e\r\nx\xef\xbf\xbd"});
  cases.push_back({"SurrogatePair", t_for,
                   Marked(u"T.FOR(2) : error \U0001F600 here\r\n", Order::kBigEndian), t_for,
                   "T.FOR(2) : error \xf0\x9f\x98\x80 here\r\n"});
  cases.push_back({"LoneSurrogate", t_for,
                   Marked(u"T.FOR(1) : x\xD800\r\n\xDC00", Order::kLittleEndian), t_for,
                   "T.FOR(1) : x\xef\xbf\xbd\r\n\xef\xbf\xbd"});
  // The rules of the end filler apply to the text: the Ctrl-Z and NUL
  // characters at its end are no line.
  cases.push_back({"EndFiller", t_for, Marked(u"T.FOR(2) : e\r\n\x1a\0\0"s, Order::kLittleEndian),
                   t_for, "T.FOR(2) : e\r\n\x1a\0\0"s});
  return cases;
}

// The case's files in `dir`, their UTF-8 originals in `original_dir`, and
// the run on the originals.
class Utf16Input : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    dir.Write("t.for", c.fortran);
    dir.Write("t.err", c.errors);
    original_dir.Write("t.for", c.as_fortran);
    original_dir.Write("t.err", c.as_errors);
    original = RunZento({"t.for", "t.err", "t.lst"}, original_dir.path());
  }
  TempDir dir, original_dir;
  Outcome original;
};

void ExpectSameRun(const Outcome& run, const Outcome& original, const TempDir& dir,
                   const TempDir& original_dir) {
  EXPECT_EQ(run.status, original.status) << run.err;
  EXPECT_EQ(run.out, original.out);
  EXPECT_EQ(run.err, original.err);
  EXPECT_EQ(ReadFile(dir / "t.lst"), ReadFile(original_dir / "t.lst"));
}

TEST_P(Utf16Input, ListsAndEchoesAsTheUtf8OriginalFromADiskFile) {
  ASSERT_EQ(original.status, 0) << original.err;
  ExpectSameRun(RunZento({"t.for", "t.err", "t.lst"}, dir.path()), original, dir, original_dir);
  EXPECT_EQ(ReadFile(dir / "t.err"), GetParam().errors) << "the error file is never changed";
}

// Both inputs through pipes that deliver a few bytes a write, so that reads
// end inside a code unit and between the halves of a surrogate pair; then
// the error file as standard input.
TEST_P(Utf16Input, ListsAndEchoesAsTheUtf8OriginalFromAPipe) {
  Outcome run = RunShell(std::string("exec ") + ZENTO_BINARY +
                             " <(dd if=t.for bs=3 status=none) <(dd if=t.err bs=5 status=none)"
                             " t.lst",
                         dir.path());
  ExpectSameRun(run, original, dir, original_dir);
  // The error file as standard input, read as the console.
  Outcome from_console = RunShell(std::string("dd if=t.err bs=5 status=none | exec ") +
                                      ZENTO_BINARY + " <(dd if=t.for bs=3 status=none) CON t.lst",
                                  dir.path());
  ExpectSameRun(from_console, original, dir, original_dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Input, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
