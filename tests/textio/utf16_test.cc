// Text files that begin with a UTF-16 mark: the decoder on its own, in pieces
// of every size, and ReadLine on such files read in blocks and reads of
// every size, against the line rules applied to the UTF-8 text.
#include "textio/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/memory_system.h"
#include "support/reference.h"
#include "textio/io.h"
#include "textio/text_file.h"

namespace zento::textio {
namespace {

using testing::MemorySystem;
using std::string_literals::operator""s;

// The bytes of the code units in the byte order.
std::string Bytes(std::u16string_view units, ByteOrder order) {
  std::string bytes;
  for (char16_t unit : units) {
    // The unit is split by value, not by its layout in memory, so the result does not depend on
    // the byte order of the machine running the test: U+20AC gives low AC and high 20, written AC
    // 20 in little-endian order and 20 AC in big-endian.
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>(unit >> 8);
    // The braces make a string of exactly two characters, so a zero byte is kept: "a" becomes 61
    // 00, not just 61.
    bytes += order == ByteOrder::kLittleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// The mark is U+FEFF encoded like any other unit, so it comes out as FF FE or FE FF to match the
// units after it.
std::string Marked(std::u16string_view units, ByteOrder order) {
  return Bytes(u"\xFEFF", order) + Bytes(units, order);
}

TEST(Utf16Mark, IsFfFeOrFeFfAtTheStart) {
  EXPECT_EQ(Utf16Mark(std::string_view("\xff\xfe")), ByteOrder::kLittleEndian);
  // The literal is split because a hex escape takes every hex digit that follows it: "\xffa" would
  // be one escape, not FF and then an "a".
  EXPECT_EQ(Utf16Mark(std::string_view("\xfe\xff"
                                       "a")),
            ByteOrder::kBigEndian);
  EXPECT_EQ(Utf16Mark(std::string_view("\xef\xbb\xbf"
                                       "abc")),
            std::nullopt)
      << "UTF-8 mark";
  // Half a mark, a wrong second byte and a mark one byte in are all no mark; both bytes must match
  // at offset 0.
  EXPECT_EQ(Utf16Mark(std::string_view("\xff")), std::nullopt);
  EXPECT_EQ(Utf16Mark(std::string_view("\xfe\xfe")), std::nullopt);
  EXPECT_EQ(Utf16Mark(std::string_view("a\xff\xfe")), std::nullopt);
  // A default view has a null data pointer and length 0, so the length must be checked before any
  // byte is looked at.
  EXPECT_EQ(Utf16Mark(std::string_view()), std::nullopt);
}

// One input in code units, without a mark, and the UTF-8 text it must give. The units are turned
// into bytes by the test, so each case serves both byte orders.
struct DecodeCase {
  const char* name;
  std::u16string units;
  bool odd_byte;  // a last byte without its partner
  std::string text;
};

const DecodeCase kDecodeCases[] = {
    {"nothing", u"", false, ""},
    {"ascii and line ends", u"ab\r\ncd\n", false, "ab\r\ncd\n"},
    {"NUL and Ctrl-Z stay bytes",
     u"a\0\x1a"
     "b"s,
     false,
     std::string("a\0\x1a"
                 "b",
                 4)},
    // The high byte, or the top bit of the low one, set anywhere among
    // ASCII units.
    {"units that are ASCII in one byte only", u"abcd\u0141efghi\u0080jklmnopq\u0161", false,
     "abcd\xc5\x81"
     "efghi\xc2\x80"
     "jklmnopq\xc5\xa1"},
    {"a unit whose high byte has only its top bit set", u"abc\u8041defgh", false,
     "abc\xe8\x81\x81"
     "defgh"},
    {"two-byte character", u"cr\u00E8me", false, "cr\xc3\xa8me"},
    {"largest two-byte character", u"\u07FF", false, "\xdf\xbf"},
    {"smallest three-byte character", u"\u0800", false, "\xe0\xa0\x80"},
    {"three-byte character", u"\u20AC 5", false, "\xe2\x82\xac 5"},
    {"largest BMP character", u"\uFFFF", false, "\xef\xbf\xbf"},
    {"smallest four-byte character", u"\U00010000", false, "\xf0\x90\x80\x80"},
    {"a mark after the start is a character", u"a\uFEFF", false, "a\xef\xbb\xbf"},
    {"surrogate pair", u"x\U0001F600y", false, "x\xf0\x9f\x98\x80y"},
    {"largest code point", u"\U0010FFFF", false, "\xf4\x8f\xbf\xbf"},
    {"lone high surrogate at the end", u"a\xD83D", false, "a\xef\xbf\xbd"},
    {"lone high surrogate before text", u"\xD83Dz", false, "\xef\xbf\xbdz"},
    {"lone high surrogate before a two-byte character", u"\xD800\u00E9", false,
     "\xef\xbf\xbd\xc3\xa9"},
    {"two high surrogates then a low one", u"\xD800\xD83D\xDE00", false,
     "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    {"lone low surrogate",
     u"a\xDE00"
     "b",
     false,
     "a\xef\xbf\xbd"
     "b"},
    {"low before high", u"\xDE00\xD83D", false, "\xef\xbf\xbd\xef\xbf\xbd"},
    {"odd byte", u"ab", true, "ab\xef\xbf\xbd"},
    {"odd byte alone", u"", true, "\xef\xbf\xbd"},
    {"high surrogate then an odd byte", u"\xD83D", true, "\xef\xbf\xbd\xef\xbf\xbd"},
};

// Decodes in input pieces of `in_piece` bytes into output pieces of
// `out_piece` bytes, handing the decoder what it has not taken again.
std::string DecodeInPieces(const std::string& bytes, ByteOrder order, std::size_t in_piece,
                           std::size_t out_piece) {
  Utf16Decoder decoder(order);
  std::string text;
  // Decode and Finish both write here. Finish is called until it gives 0, since what is left at
  // the end can be larger than the buffer: a high surrogate followed by an odd byte makes two
  // U+FFFD, 6 bytes in all.
  std::vector<char> out(out_piece);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = std::min(bytes.size(), at + in_piece);
    std::string_view piece(bytes.data() + at, end - at);
    // Taken and made are counted apart. With pieces of 1 byte the decoder has to take half a unit
    // and remember it; with 1 byte of output a three-byte character needs several calls, some of
    // which may take nothing.
    Utf16Decoder::Progress done = decoder.Decode(piece, out);
    EXPECT_TRUE(done.taken > 0 || done.made > 0) << "no progress";
    // A call without progress would be repeated with the same piece forever. ASSERT cannot end the
    // loop here, because it returns no value and this function must return a string.
    if (done.taken == 0 && done.made == 0) return text;
    at += done.taken;
    text.append(out.data(), done.made);
  }
  while (std::size_t made = decoder.Finish(out)) text.append(out.data(), made);
  return text;
}

TEST(Utf16Decoder, GivesTheSameTextInPiecesOfEverySizeAsWhole) {
  for (const DecodeCase& c : kDecodeCases) {
    for (ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
      // The odd byte is 41, a low byte in one order and a high byte in the other; in both it has
      // no partner and must give U+FFFD, not "A".
      std::string bytes = Bytes(c.units, order) + (c.odd_byte ? "\x41" : "");
      SCOPED_TRACE(std::string(c.name) +
                   (order == ByteOrder::kLittleEndian ? ", little-endian" : ", big-endian"));
      // The reference decoder is held to the same handwritten text, so an error in it shows here
      // as well.
      EXPECT_EQ(reference::FromUtf16(bytes, order == ByteOrder::kLittleEndian), c.text);
      // Sizes 1 to 9 include odd ones, which end within a unit, and ones below 4, which end within
      // a surrogate pair or a four-byte character.
      for (std::size_t in_piece = 1; in_piece <= 9; ++in_piece) {
        for (std::size_t out_piece = 1; out_piece <= 9; ++out_piece) {
          ASSERT_EQ(DecodeInPieces(bytes, order, in_piece, out_piece), c.text)
              << "in pieces of " << in_piece << ", out pieces of " << out_piece;
        }
      }
      // The whole input is offered at once, with 8 bytes of output to spare; the buffer is
      // therefore not empty even for a case without text.
      EXPECT_EQ(DecodeInPieces(bytes, order, bytes.size() + 1, c.text.size() + 8), c.text);
    }
  }
}

// Every line ReadLine gives for the file, read in blocks of `block_size`
// with reads that deliver at most `read_chunk` bytes (0: as many as asked).
std::vector<std::string> ReadAll(const std::string& bytes, std::size_t block_size,
                                 std::size_t read_chunk) {
  MemorySystem system;
  system.AddFile("in.err", bytes);
  system.read_chunk = read_chunk;
  system.terminal = true;
  TextIo io(system, block_size);
  TextFile file;
  OpenText(io, file, "in.err", OpenMode::kRead, Position::kOpenErrorFile);
  std::vector<std::string> lines;
  LineField field;
  // The same field is passed to every call, so its characters are copied out before the next one.
  while (ReadLine(file, field, Position::kReadErrorLine))
    lines.emplace_back(field.begin(), field.end());
  EXPECT_FALSE(ReadLine(file, field, Position::kReadErrorLine)) << "the end stays found";
  CloseText(io, file, Disposal::kKeep, Position::kCloseErrorFile);
  return lines;
}

struct FileCase {
  const char* name;
  std::string bytes;
  std::string text;  // what the line rules read
};

std::vector<FileCase> FileCases() {
  // The F2115 line has 28 characters before the 70 x's, 98 in all, so it runs past the 80
  // characters of a field.
  const std::string example =
      "FL32 compile: main.for\r\n\r\n"
      "MAIN.FOR(13) : warning F4000: SUM : variable used before it is set\r\n"
      "MAIN.FOR(18) : error F2115: " +
      std::string(70, 'x') +
      "\r\n"
      "3 errors, 1 warning\r\n";
  // Copying char by char is a correct widening only while the example is pure ASCII; other
  // characters need a u"" literal.
  std::u16string example_units(example.begin(), example.end());
  // In the case of an odd byte count, the "\n" added after the units is half a unit, so it must be
  // read as U+FFFD and not as a line end.
  return {
      {"example, little-endian", Marked(example_units, ByteOrder::kLittleEndian), example},
      {"example, big-endian", Marked(example_units, ByteOrder::kBigEndian), example},
      {"a mark alone", "\xff\xfe", ""},
      {"a big-endian mark alone", "\xfe\xff", ""},
      {"an odd byte after the mark",
       "\xff\xfe"
       "a",
       "\xef\xbf\xbd"},
      {"an odd byte count", Marked(u"ab\r\ncd", ByteOrder::kLittleEndian) + "\n",
       "ab\r\ncd\xef\xbf\xbd"},
      {"surrogate pair", Marked(u"\U0001F600\r\n", ByteOrder::kBigEndian), "\xf0\x9f\x98\x80\r\n"},
      {"lone surrogate", Marked(u"a\xDC00z\r\n", ByteOrder::kLittleEndian), "a\xef\xbf\xbdz\r\n"},
      // The end filler and the rules of long lines apply to the UTF-8 text.
      {"Ctrl-Z and NUL at the end", Marked(u"abc\r\n\x1a\0\0"s, ByteOrder::kLittleEndian),
       std::string("abc\r\n\x1a\0\0", 8)},
      {"NUL units in a line", Marked(u"a\0\0b\r\n"s, ByteOrder::kLittleEndian),
       std::string("a\0\0b\r\n", 6)},
      {"a line of 100 two-byte characters",
       Marked(std::u16string(100, u'\u00E9') + u"\r\nz", ByteOrder::kLittleEndian),
       [] {
         std::string line;
         // 100 units become 200 bytes of UTF-8, so a limit counted in units and one counted in
         // bytes cut this line at different places.
         for (int i = 0; i < 100; ++i) line += "\xc3\xa9";
         return line + "\r\nz";
       }()},
      // Files without the mark are their bytes.
      {"UTF-8 mark stays",
       "\xef\xbb\xbf"
       "abc\r\n",
       "\xef\xbb\xbf"
       "abc\r\n"},
      {"FF alone", "\xff", "\xff"},
      {"FF then text",
       "\xff"
       "abc",
       "\xff"
       "abc"},
      {"a mark after the start",
       "a\xff\xfe"
       "b\0",
       std::string("a\xff\xfe"
                   "b\0",
                   4)},
      {"UTF-16 without a mark", Bytes(u"ab\r\n", ByteOrder::kLittleEndian),
       Bytes(u"ab\r\n", ByteOrder::kLittleEndian)},
  };
}

TEST(ReadLine, ReadsAFileWithAUtf16MarkAsItsUtf8TextInBlocksAndReadsOfEverySize) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    // The expected lines are made from the handwritten text, so the reference reading must first
    // agree with it; a case where they differ ends the test.
    ASSERT_EQ(reference::AsRead(c.bytes), c.text);
    std::vector<std::string> expected = reference::Lines(c.text);
    // Blocks of 1, 2 and 3 bytes are smaller than a four-byte character. The type is spelled out
    // because all elements of the list must have the type of kBlockSize.
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                              std::size_t{64}, kBlockSize}) {
      // Reads of 1 byte deliver the two bytes of the mark apart, and reads of 3 end within a unit.
      for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        EXPECT_EQ(ReadAll(c.bytes, block, chunk), expected)
            << "blocks of " << block << ", reads of at most " << chunk;
      }
    }
  }
}

}  // namespace
}  // namespace zento::textio
