// The number field of a compiler message line.
#include <gtest/gtest.h>

#include <string>

#include "listing/message_scanner.h"

namespace zento::listing {
namespace {

using textio::Failure;

// The value is compared only when no failure is expected, so the 0 in the failing rows checks
// nothing.
struct NumberCase {
  std::string field;
  std::int32_t value;
  std::optional<Failure> failure;
};

// The formats are indexed by width less one, so the field must hold at least one character.
NumberReading Read(const std::string& field) {
  return ReadNumber(NumberFormats[field.size() - 1], field.data());
}

// A radix stands before "#": "16#1F" is 1 * 16 + 15 = 31, and a missing or zero radix counts as
// 16. The sign comes before the radix, so "-8#17" is -(8 + 7) = -15. Large values wrap to 32 bits:
// "36#ZZZZZZ" is 2176782335, less 4294967296 gives -2118184961.
const NumberCase kNumberCases[] = {
    {"12", 12, {}},
    {" 12", 12, {}},
    {"12 ", 12, {}},
    {"1 2", 12, {}},
    {"\t7\t", 7, {}},
    {"0012", 12, {}},
    {"-3", -3, {}},
    {"+7", 7, {}},
    {"   ", 0, {}},
    {"000", 0, {}},
    {"-", 0, {}},
    {"12,5", 12, {}},
    {std::string("4\0"
                 "x",
                 3),
     4,
     {}},
    {",x", 0, {}},
    {"16#1F", 31, {}},
    {"#FF", 255, {}},
    {"#ff", 255, {}},
    {"0#10", 16, {}},
    {"2#101", 5, {}},
    {"36#Z", 35, {}},
    {"-8#17", -15, {}},
    {"16#", 0, {}},
    {"999999999", 999999999, {}},
    {"#FFFFFFFF", -1, {}},
    {"#80000000", INT32_MIN, {}},
    {"36#ZZZZZZ", -2118184961, {}},
    {"1.5", 0, Failure::kBadCharacterInNumber},
    {"12A", 0, Failure::kBadCharacterInNumber},
    {"1-2", 0, Failure::kBadCharacterInNumber},
    {"+-1", 0, Failure::kBadCharacterInNumber},
    {"8#8", 0, Failure::kBadCharacterInNumber},
    {"16#-1", 0, Failure::kBadCharacterInNumber},
    {"A#1", 0, Failure::kBadCharacterInNumber},
    {"#1#2", 0, Failure::kSecondRadixMark},
    {"1#1", 0, Failure::kRadixOutOfRange},
    {"37#1", 0, Failure::kRadixOutOfRange},
};

TEST(ReadNumber, ReadsEveryFormTheScannerKnows) {
  for (const NumberCase& c : kNumberCases) {
    NumberReading reading = Read(c.field);
    EXPECT_EQ(reading.failure, c.failure) << "(" << c.field << ")";
    if (!c.failure) {
      EXPECT_EQ(reading.value, c.value) << "(" << c.field << ")";
    }
  }
}

TEST(ReadNumber, ReadsExactlyTheFieldWidth) {
  // Index 1 is the format for width 2, so the digits after "12" must be left unread.
  EXPECT_EQ(ReadNumber(NumberFormats[1], "12345").value, 12);
}

textio::LineField Line(std::string_view text) {
  textio::LineField line;
  textio::FillField(line, text);
  return line;
}

// Starts count from 0: in "MAIN.FOR(217)" the marker begins at 4 and takes five characters, so the
// field starts at 9. The first marker wins, and a field of nine characters is found while one of
// ten or none is not.
TEST(FindNumberField, FindsTheFieldBetweenTheMarkerAndTheNextParenthesis) {
  struct Case {
    std::string line;
    std::optional<std::size_t> start;
    std::size_t width;
  } cases[] = {
      {"MAIN.FOR(217) : error", 9, 3},
      {"X.FOR(1).FOR(2)", 6, 1},
      {"C:\\F (X86)\\MAIN.FOR(12) : error", 20, 2},
      {"A.FOR(123456789)", 6, 9},
      {"MAIN.for(12) : error", std::nullopt, 0},
      {"MAIN.FOR() : error", std::nullopt, 0},
      {"MAIN.FOR(1234567890)", std::nullopt, 0},
      {"MAIN.FOR(12 : no parenthesis", std::nullopt, 0},
      {"plain line", std::nullopt, 0},
      {std::string(75, ' ') + ".FOR(", std::nullopt, 0},
      {std::string(71, ' ') + ".FOR(1)", 76, 1},
      {std::string(81, ' ') + "A.FOR(1)", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<NumberField> field = FindNumberField(Line(c.line));
    // ASSERT ends the test on a mismatch, so c.start is known to hold a value where it is read
    // below.
    ASSERT_EQ(field.has_value(), c.start.has_value()) << c.line;
    if (field) {
      EXPECT_EQ(field->start, *c.start) << c.line;
      EXPECT_EQ(field->width, c.width) << c.line;
    }
  }
}

}  // namespace
}  // namespace zento::listing
