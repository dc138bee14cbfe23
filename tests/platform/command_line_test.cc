/*
 * Checks how a command line is cut into arguments, one table row per rule. Each row pairs a raw
 * line with the exact list expected from it, and the parameterized test runs once per row, so a
 * failure points at a single rule. The lines hold arguments only, with no program name in front.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zento::platform {
namespace {

struct SplitCase {
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a
  // dump of its bytes.
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  // A std::string, not a C string, so that a line can hold a NUL: the row built with length 5
  // keeps the "c" after it, which must not reach the arguments.
  std::string line;
  std::vector<std::string> arguments;
};

// Backslashes count as escapes only directly before a quote: each pair gives one, and an odd one
// left over makes the quote literal. Three before a quote give one backslash and a quote
// character; four give two, and the quote closes the argument.
const SplitCase kSplitCases[] = {
    {"empty line", "", {}},
    {"blanks only", "  \t ", {}},
    {"three names", "a.for a.err a.lst", {"a.for", "a.err", "a.lst"}},
    {"tabs and runs of blanks", " \ta.for\t\ta.err   a.lst  ", {"a.for", "a.err", "a.lst"}},
    {"empty quoted argument", "\"\" a.err a.lst", {"", "a.err", "a.lst"}},
    {"quoted blank", "\"my file.for\" x", {"my file.for", "x"}},
    {"leading blanks kept in quotes", "\"  a.for\"", {"  a.for"}},
    {"quote inside an argument", "a\"b c\"d e", {"ab cd", "e"}},
    {"quoted tab", "\"a\tb\"", {"a\tb"}},
    {"CR ends the line", "a b\rc d", {"a", "b"}},
    {"NUL ends the line", std::string("a b\0c", 5), {"a", "b"}},
    {"backslashes without a quote stay", "c:\\dir\\\\a.for", {"c:\\dir\\\\a.for"}},
    {"one backslash before a quote", "a\\\"b", {"a\"b"}},
    {"two backslashes before a quote", "\"a\\\\\" b", {"a\\", "b"}},
    {"three backslashes before a quote", "a\\\\\\\"b", {"a\\\"b"}},
    {"four backslashes before a quote", "\"a\\\\\\\\\" b", {"a\\\\", "b"}},
    {"unterminated quote runs to the end", "\"a b", {"a b"}},
    {"70 characters", std::string(70, 'x') + " y", {std::string(70, 'x'), "y"}},
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheArguments) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLineTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names, so two rows must differ in more than punctuation:
                           // "70 characters" becomes "70_characters".
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zento::platform
