// zento.exe reads its own command line: Windows hands it over unsplit, and
// the program splits it by the start-up rules of DOS and Windows programs.
// Each case starts the real zento.exe under Wine with a command line given
// byte for byte and checks what the run makes of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "wine/fixture.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

const std::string kUsage(kUsageOutput);
const std::string kVersion = "zento " ZENTO_PROJECT_VERSION "\r\n";

const std::string kPrompt = "File name missing or blank - please enter file name\r\nUNIT 10? ";

// Arguments of 70 characters: the first begins with the name of a file of
// the fixture, 64 characters long; no file has the first 64 of the second.
// Neither is ever cut to those 64.
const std::string kName64 = std::string(60, 'n') + ".for";
const std::string kArgument70 = kName64 + "IGNORE";
const std::string kMissing64 = std::string(60, 'm') + ".for";
const std::string kMissing70 = kMissing64 + "IGNORE";

struct Case {
  std::string name;
  std::string command_line;
  std::optional<std::string> input;
  // What the run gives: a listing in x.lst when `err` is empty and the
  // status 0, else the failure report.
  int status = 0;
  std::string out;
  std::string err;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

Case Usage(std::string name, std::string command_line) {
  return {std::move(name), std::move(command_line), std::nullopt, 0, kUsage, ""};
}

Case Version(std::string name, std::string command_line) {
  return {std::move(name), std::move(command_line), std::nullopt, 0, kVersion, ""};
}

Case Lists(std::string name, std::string command_line, std::optional<std::string> input = {},
           std::string out = std::string(kStopAlone)) {
  return {std::move(name), std::move(command_line), std::move(input), 0, std::move(out), ""};
}

Case Fails(std::string name, std::string command_line, std::string report) {
  return {std::move(name), std::move(command_line), std::nullopt, 1, "", std::move(report)};
}

std::vector<Case> Cases() {
  return {
      Usage("NoArguments", "zento.exe"),
      Usage("TwoArguments", "zento.exe t.for t.err"),
      // --version alone names the version; anything else is file names.
      Version("VersionAlone", "zento.exe --version"),
      Version("VersionQuoted", "zento.exe \"--version\"  "),
      Usage("VersionAndAName", "zento.exe --version t.err"),
      Usage("VersionInCapitals", "zento.exe --VERSION"),
      Fails("VersionAsAFileName", "zento.exe --version t.err x.lst",
            Report(52, 6416, "OPEN", "--version")),
      Lists("ThreeArguments", "zento.exe t.for t.err x.lst"),
      // Blanks and tabs separate arguments; a run of them counts as one.
      Lists("Tabs", "zento.exe\tt.for\t\tt.err \t x.lst\t"),
      Lists("SeveralBlanks", "zento.exe    t.for   t.err     x.lst   "),
      // Two double quotes with nothing between them are an argument.
      Usage("TwoEmptyArguments", "zento.exe \"\" \"\""),
      Lists("EmptyFirstArgumentAsksForTheName", "zento.exe \"\" t.err x.lst", "t.for\r\n",
            kPrompt + std::string(kStopAlone)),
      Fails("EmptySecondArgumentTakesTheFirst", "zento.exe t.for \"\" x.lst",
            Report(56, 6413, "OPEN", "t.for")),
      // Quoted blanks belong to the argument; the blanks around a name are
      // removed when it is opened.
      Lists("QuotedBlanks", "zento.exe \"my prog.for\" t.err x.lst"),
      Lists("QuotedBlanksAroundName", "zento.exe \"  t.for  \" t.err x.lst"),
      Fails("QuotesInsideAnArgument", "zento.exe no\" \"such.for t.err x.lst",
            Report(52, 6416, "OPEN", "no such.for")),
      // Backslashes stay as they are unless a double quote follows them.
      Fails("BackslashesWithoutQuote", "zento.exe no\\\\such\\t.for t.err x.lst",
            Report(52, 6416, "OPEN", "no\\\\such\\t.for")),
      // 2n backslashes and a quote: n backslashes, and the quote switches.
      Fails("TwoBackslashesBeforeQuote", "zento.exe \"no dir\\\\\" t.err x.lst",
            Report(52, 6416, "OPEN", "no dir\\")),
      Fails("FourBackslashesBeforeQuote", "zento.exe no\\\\\\\\\"dir x\"\\t.for t.err x.lst",
            Report(52, 6416, "OPEN", "no\\\\dir x\\t.for")),
      // 2n+1 backslashes and a quote: n backslashes and a literal quote,
      // which Windows refuses in a name.
      Fails("OneBackslashBeforeQuote", "zento.exe \"a\\\" b\" t.err x.lst",
            Report(52, 6412, "OPEN", "a\" b")),
      Fails("ThreeBackslashesBeforeQuote", "zento.exe t.for \\\\\\\"t.err x.lst",
            Report(56, 6412, "OPEN", "\\\"t.err")),
      // An argument of 70 characters is refused whole: its first 64 would
      // name another file.
      Fails("SeventyCharacterArgument", "zento.exe " + kArgument70 + " t.err x.lst",
            Report(52, 6412, "OPEN", kArgument70)),
      Fails("SeventyCharacterNameNotFound", "zento.exe " + kMissing70 + " t.err x.lst",
            Report(52, 6412, "OPEN", kMissing70)),
      Lists("SixtyFourCharacterArgument", "zento.exe " + kName64 + " t.err x.lst"),
      // A carriage return ends the command line.
      Usage("CarriageReturnEndsTheLine", "zento.exe t.for t.err\rx.lst"),
      // The program's own name is read apart: a quoted one runs to the next
      // quote, blanks included, and an argument may follow it directly.
      Usage("QuotedProgramNameWithBlanks", "\"Z:\\x y z w\\zento.exe\" t.for t.err"),
      Lists("ArgumentRightAfterQuotedProgramName", "\"zento.exe\"t.for t.err x.lst"),
      // Names reach the system as they were typed, in any script.
      Lists("NonAsciiName", "zento.exe cr\xc3\xa8me.for t.err x.lst"),
      Fails("NonAsciiNameInReport", "zento.exe \xf0\x9d\x84\x9e.for t.err x.lst",
            Report(52, 6416, "OPEN", "\xf0\x9d\x84\x9e.for")),
  };
}

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, SplitByZento) {
  const Case& c = GetParam();
  TempDir dir;
  Lay(dir, {{"t.for", std::string(kSource)},
            {"t.err", ""},
            {"my prog.for", std::string(kSource)},
            {"cr\xc3\xa8me.for", std::string(kSource)},
            {kName64, std::string(kSource)}});

  Outcome outcome = RunWindowsCommandLine(c.command_line, dir.path().string(), c.input);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  bool listed = c.status == 0 && c.out != kUsage && c.out != kVersion;
  EXPECT_EQ(std::filesystem::exists(dir / "x.lst"), listed);
  if (listed) {
    EXPECT_EQ(ReadFile(dir / "x.lst"), kListing);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
