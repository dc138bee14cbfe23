// ReadLine, WriteLine and CloseText on real files, through the host system.
#include "textio/text_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/temp_dir.h"
#include "textio/io.h"

namespace zento::textio {
namespace {

using testing::TempDir;

// Pads a line to the fixed field with blanks, as ReadLine does, so "abc" becomes itself and 77
// blanks; resize would cut a longer line.
std::string Field(std::string_view text) {
  std::string field(text);
  field.resize(kLineFieldLength, ' ');
  return field;
}

// Every line ReadLine gives for the bytes, read through blocks of the size.
std::vector<std::string> ReadAll(const std::string& bytes, std::size_t block_size = kBlockSize) {
  TempDir dir;
  std::string path = dir.Write("in.for", bytes);
  TextIo io(platform::HostSystem(), block_size);
  TextFile file;
  OpenText(io, file, path, OpenMode::kRead, Position::kReadSourceLine);
  std::vector<std::string> lines;
  LineField field;
  field.fill('?');
  while (ReadLine(file, field, Position::kReadSourceLine)) {
    lines.emplace_back(field.begin(), field.end());
  }
  // The call that returned false must not touch the field, so it still holds the last line given.
  // When there was no line at all, the 80 question marks of the fill show that nothing was
  // written.
  EXPECT_EQ(std::string(field.begin(), field.end()),
            lines.empty() ? std::string(80, '?') : lines.back())
      << "the field is left as it was at the end of the file";
  CloseText(io, file, Disposal::kKeep, Position::kCloseListFile);
  return lines;
}

// GoogleTest finds PrintTo by argument-dependent lookup and so shows a failing case by its name,
// not by a dump of its bytes.
struct LineCase {
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // before padding to 80
};

// Ctrl-Z and NUL are filler only where nothing else follows to the end of the file; elsewhere they
// are characters and take columns. With 70 letters, 20 NULs and a "b", 91 characters, the field
// keeps the letters and 10 NULs. A run of 3000 covers a whole 1024-byte block, so a reader must
// look beyond it to tell the two apart.
const LineCase kLineCases[] = {
    {"empty file", "", {}},
    {"only Ctrl-Z and NUL bytes", std::string("\x1a\0\x1a\0", 4), {}},
    {"no line end", "abc", {"abc"}},
    {"CR LF then Ctrl-Z", "abc\r\n\x1a", {"abc"}},
    {"lone LF ends a line", "abc\ndef\n", {"abc", "def"}},
    {"lone CR drops the rest of its line", "abc\rdef\r\nghi\r\n", {"abc", "ghi"}},
    {"empty lines", "\r\n\n\r\n", {"", "", ""}},
    {"tab and form feed kept", "\ta\fb\r\n", {"\ta\fb"}},
    {"Ctrl-Z inside the file is a character",
     "ab\x1a"
     "cd\r\nef\r\n",
     {"ab\x1a"
      "cd",
      "ef"}},
    {"NUL run then text on the same line",
     std::string("ab\0\0cd", 6),
     {std::string("ab\0\0cd", 6)}},
    {"Ctrl-Z run at the end of a last line", "abc\x1a\x1a", {"abc"}},
    {"CR before the end run", std::string("abc\r\0", 5), {"abc"}},
    {"exactly 80 characters", std::string(80, 'x') + "\r\n", {std::string(80, 'x')}},
    {"100 characters cut to 80", std::string(100, 'y') + "\r\nz\r\n", {std::string(80, 'y'), "z"}},
    {"NUL run past column 80 then text",
     std::string(70, 'a') + std::string(20, '\0') + "b\r\n",
     {std::string(70, 'a') + std::string(10, '\0')}},
    {"3000 NUL bytes between two lines",
     "one\r\n" + std::string(3000, '\0') + "two\r\n",
     {"one", std::string(3000, '\0').substr(0, 80)}},
    {"3000 NUL bytes before the last line's end",
     "one\r\n" + std::string(3000, '\0') + "\r\ntwo",
     {"one", std::string(80, '\0'), "two"}},
};

class ReadLineTest : public ::testing::TestWithParam<LineCase> {};

// Blocks of 1 byte part each CR from its LF and each filler run from what follows, so this tests
// what is kept from block to block.
TEST_P(ReadLineTest, GivesTheLinesWhateverTheBlockSize) {
  std::vector<std::string> expected;
  for (const std::string& line : GetParam().lines) expected.push_back(Field(line));
  for (std::size_t block :
       {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1024}, kBlockSize}) {
    EXPECT_EQ(ReadAll(GetParam().bytes, block), expected) << "block size " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // GoogleTest takes only letters, digits and underscores here, and the
                           // names must stay distinct after the change. "CR LF then Ctrl-Z"
                           // becomes "CR_LF_then_Ctrl_Z".
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The DOS rules cut a line wherever a run of Ctrl-Z or NUL met the end of a
// 1024-byte block; here the line is the same wherever the byte falls.
TEST(ReadLine, EndFillerAtBlockBoundariesIsAnOrdinaryCharacter) {
  for (char filler : {'\x1a', '\0'}) {
    // In blocks of 1024 these put the filler in the last byte of the first block, the first byte
    // of the second and the one after it.
    for (std::size_t offset : {1023, 1024, 1025}) {
      // Empty lines up to the byte offset (counted from 0) of the filler.
      std::string bytes = std::string(offset - 2, '\n') + "ab" + filler + "cd\r\nnext\r\n";
      std::vector<std::string> lines = ReadAll(bytes, 1024);
      // For 1023 there are 1021 empty lines, the one with the filler and "next". The assertion
      // stops the test before the indexes below could pass the end.
      ASSERT_EQ(lines.size(), offset) << "offset " << offset;
      EXPECT_EQ(lines[offset - 2], Field(std::string("ab") + filler + "cd")) << "offset " << offset;
      EXPECT_EQ(lines[offset - 1], Field("next"));
    }
  }
}

// What the file holds after each line is written through blocks of 1024
// bytes, and, last, after it is closed.
std::vector<std::string> WriteAll(const std::vector<std::string>& lines) {
  TempDir dir;
  std::string path = dir / "out.lst";
  TextIo io(platform::HostSystem(), 1024);
  TextFile file;
  OpenText(io, file, path, OpenMode::kCreate, Position::kCreateListFile);
  std::vector<std::string> held;
  for (const std::string& line : lines) {
    WriteLine(file, line, Position::kWriteListingLine);
    // Read by path while the file is still open, so it shows only the bytes that have already left
    // the buffer.
    held.push_back(testing::ReadFile(path));
  }
  CloseText(io, file, Disposal::kKeep, Position::kCloseListFile);
  held.push_back(testing::ReadFile(path));
  return held;
}

// With CR LF the lines take 7, 9 and 3 bytes, 19 in all, so nothing reaches the file before it is
// closed. Blanks at both ends of a line are kept.
TEST(WriteLine, WritesTheCharactersAndCrLf) {
  EXPECT_EQ(WriteAll({" lead", "trail  ", "x"}),
            (std::vector<std::string>{"", "", "", " lead\r\ntrail  \r\nx\r\n"}));
}

TEST(WriteLine, LongLinesReachTheFileInWholeBlocksAndTheRestAtClosing) {
  std::string a(600, 'a'), b(600, 'b');
  // Each line is 602 bytes, 1204 together. The first does not fill a block; the second fills it
  // and leaves 180 bytes for CloseText.
  std::string all = a + "\r\n" + b + "\r\n";
  EXPECT_EQ(WriteAll({a, b}), (std::vector<std::string>{"", all.substr(0, 1024), all}));
}

TEST(CloseText, DeletesARegularFileAndKeepsADevice) {
  TempDir dir;
  std::string path = dir.Write("old.lst", "old");
  TextIo io(platform::HostSystem());
  TextFile old;
  OpenText(io, old, path, OpenMode::kExisting, Position::kOpenOldListFile);
  CloseText(io, old, Disposal::kDelete, Position::kDeleteOldListFile);
  EXPECT_FALSE(std::filesystem::exists(path));
  TextFile null;
  OpenText(io, null, "nul", OpenMode::kExisting, Position::kOpenOldListFile);
  CloseText(io, null, Disposal::kDelete, Position::kDeleteOldListFile);
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));
  // Both closings must give up their place in the count, whether or not a file was deleted.
  EXPECT_EQ(io.open_count(), 0U);
  CloseText(io, old, Disposal::kKeep, Position::kCloseListFile);  // not open: nothing happens
}

struct DeviceCase {
  const char* name;
  std::optional<platform::Device> device;
};

// The whole base must match, so "console" and "co" are no devices. One extension, even an empty
// one, is ignored, but a second dot or a slash makes the name an ordinary file.
TEST(DeviceNamed, KnowsTheDeviceNamesByTheirBaseInAnyCase) {
  const DeviceCase cases[] = {
      {"CON", platform::Device::kStandardOutput},
      {"con.lst", platform::Device::kStandardOutput},
      {"User.x", platform::Device::kStandardOutput},
      {"err", platform::Device::kStandardError},
      {"prn", platform::Device::kPrinter},
      {"LPT1.LST", platform::Device::kPrinter},
      {"nul.a.b", std::nullopt},
      {"Nul", platform::Device::kNull},
      {"aux", platform::Device::kSerial},
      {"com1.out", platform::Device::kSerial},
      {"LINE", platform::Device::kSerial},
      {"console", std::nullopt},
      {"dir/con.lst", std::nullopt},
      {"con.d/list", std::nullopt},
      {"nul.d/a.for", std::nullopt},
      {"x.y/nul", std::nullopt},
      {"./con", std::nullopt},
      {"con.d/", std::nullopt},
      {"co", std::nullopt},
      {"con.", platform::Device::kStandardOutput},
      {"lpt2", std::nullopt},
  };
  for (const DeviceCase& c : cases) EXPECT_EQ(DeviceNamed(c.name), c.device) << c.name;
}

TEST(SameName, IgnoresTheCaseOfLettersOnly) {
  EXPECT_TRUE(SameName("Main.For", "MAIN.FOR"));
  EXPECT_FALSE(SameName("main.for", "main.for "));
  // The bytes E4 and C4 are the two cases of one letter in Latin-1, yet they differ here: only
  // ASCII letters are folded.
  EXPECT_FALSE(SameName("\xe4.for", "\xc4.for"));
}

}  // namespace
}  // namespace zento::textio
