// The Windows build gives the same bytes as the Linux build: for the same
// files and the same arguments, the same output list file, standard output,
// standard error, exit status and files left behind. Where Windows has to
// give something else, the second table says what and why.
#include <gtest/gtest.h>

#include <filesystem>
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

std::string Example(const char* name) {
  return ReadFile(std::string(ZENTO_SOURCE_DIR) + "/examples/" + name);
}

// An ASCII text as Windows PowerShell 5.1 writes a program's redirected
// output: UTF-16 with a byte-order mark, little-endian, or big-endian as
// other tools write it.
std::string InUtf16(std::string_view ascii, bool little_endian) {
  std::string bytes = little_endian ? "\xff\xfe" : "\xfe\xff";
  for (char c : ascii) bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return bytes;
}

struct Case {
  Case(std::string name, std::vector<FixtureFile> files, std::vector<std::string> arguments,
       std::optional<std::string> input = std::nullopt, int status = 0)
      : name(std::move(name)),
        files(std::move(files)),
        arguments(std::move(arguments)),
        input(std::move(input)),
        status(status) {}

  std::string name;
  std::vector<FixtureFile> files;
  std::vector<std::string> arguments;
  std::optional<std::string> input;  // standard input, for the file-name prompt
  int status;                        // the exit status of both builds
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string kMessages =
    "FL32 compile: t.for\r\n"
    "T.FOR(0) : warning F4001: names no line\r\n"
    "T.FOR(1) : error F2000: first\r\n"
    "T.FOR(1) : error F2001: second on the same line\r\n"
    "a plain line of the compiler that is longer than one console line, so it is split\r\n"
    "T.FOR(7) : error F2002: past the end\r\n"
    "\t\r\n"
    "\x1a";

std::vector<Case> SameCases() {
  const FixtureFile t_for{"t.for", std::string(kSource)};
  const FixtureFile t_err{"t.err", ""};
  return {
      {"Examples",
       {{"main.for", Example("main.for")}, {"main.err", Example("main.err")}},
       {"main.for", "main.err", "main.lst"}},
      {"ExamplesWithUtf16LittleEndianErrorFile",
       {{"main.for", Example("main.for")}, {"main.err", InUtf16(Example("main.err"), true)}},
       {"main.for", "main.err", "main.lst"}},
      {"ExamplesWithUtf16BigEndianErrorFile",
       {{"main.for", Example("main.for")}, {"main.err", InUtf16(Example("main.err"), false)}},
       {"main.for", "main.err", "main.lst"}},
      {"UsageWithoutArguments", {}, {}},
      {"UsageWithTwoArguments", {t_for, t_err}, {"t.for", "t.err"}},
      {"FurtherArgumentsIgnored", {t_for, t_err}, {"t.for", "t.err", "t.lst", "more", "x"}},
      {"Messages", {t_for, {"t.err", kMessages}}, {"t.for", "t.err", "t.lst"}},
      {"MissingFortranFile", {t_err, {"t.lst", "old"}}, {"nosuch.for", "t.err", "t.lst"}, {}, 1},
      {"MissingErrorFileKeepsOldList",
       {t_for, {"t.lst", "old"}},
       {"t.for", "no.err", "t.lst"},
       {},
       1},
      {"OldListReplaced",
       {t_for, t_err, {"t.lst", std::string(5000, 'x')}},
       {"t.for", "t.err", "t.lst"}},
      {"ReadOnlyOldListStays",
       {t_for, t_err, {"t.lst", "old", /*read_only=*/true}},
       {"t.for", "t.err", "t.lst"},
       {},
       1},
      {"ReadOnlyFortranFileIsRead",
       {{"t.for", std::string(kSource), /*read_only=*/true}, t_err},
       {"t.for", "t.err", "t.lst"}},
      {"ErrorFileNamedLikeFortranFile", {t_for}, {"t.for", "T.for", "t.lst"}, {}, 1},
      {"ListNamedLikeFortranFile", {t_for, t_err}, {"t.for", "t.err", "T.FOR"}, {}, 1},
      {"ListIsFortranFileByAnotherPath", {t_for, t_err}, {"t.for", "t.err", "./t.for"}, {}, 1},
      {"ListIsHardLinkToFortranFile",
       {t_for, t_err, {"link.lst", "", false, /*link_of=*/"t.for"}},
       {"t.for", "t.err", "link.lst"},
       {},
       1},
      {"FortranFileIsDirectory", {{"d/"}, t_err}, {"d", "t.err", "t.lst"}, {}, 1},
      {"ListIsDirectory", {t_for, t_err, {"d/"}}, {"t.for", "t.err", "d"}, {}, 1},
      {"ListInMissingDirectory", {t_for, t_err}, {"t.for", "t.err", "no/t.lst"}, {}, 1},
      {"ListToConsole", {t_for, {"t.err", kMessages}}, {"t.for", "t.err", "con.lst"}},
      {"ListToStandardError", {t_for, t_err}, {"t.for", "t.err", "ERR"}},
      {"ListToNullDevice", {t_for, t_err}, {"t.for", "t.err", "nul.lst"}},
      {"FortranFileFromConsole", {t_err}, {"CON", "t.err", "t.lst"}, std::string(kSource)},
      {"BlankNameAskedFor", {t_for, t_err}, {"", "t.err", "t.lst"}, "  \r\nt.for\r\n"},
      {"BlankNameInputEnded", {t_for, t_err}, {"", "t.err", "t.lst"}, "", 1},
      {"NonAsciiNames",
       {{"cr\xc3\xa8me.for", std::string(kSource)}, t_err},
       {"cr\xc3\xa8me.for", "t.err", "\xe2\x82\xac.lst"}},
  };
}

class SameBytes : public ::testing::TestWithParam<Case> {};

TEST_P(SameBytes, OnLinuxAndOnWindows) {
  const Case& c = GetParam();
  TempDir on_linux_dir, on_windows_dir;
  Lay(on_linux_dir, c.files);
  Lay(on_windows_dir, c.files);

  Outcome on_linux = RunCommand(InDirectory(c.arguments, on_linux_dir.path().string(), c.input));
  Outcome on_windows =
      RunWindowsZento(InDirectory(c.arguments, on_windows_dir.path().string(), c.input));

  EXPECT_EQ(on_linux.status, c.status) << on_linux.err;
  EXPECT_EQ(on_windows.status, on_linux.status);
  EXPECT_EQ(on_windows.out, on_linux.out);
  EXPECT_EQ(on_windows.err, on_linux.err);
  EXPECT_EQ(Snapshot(on_windows_dir.path().string()), Snapshot(on_linux_dir.path().string()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SameBytes, ::testing::ValuesIn(SameCases()),
                         [](const auto& info) { return info.param.name; });

// The example error file in UTF-16, from a disk file and through a pipe
// (standard input, read as CON): the Windows build lists and echoes it as
// the UTF-8 original.
TEST(Utf16ErrorFile, ListsAndEchoesAsTheOriginalFromAFileAndFromAPipe) {
  TempDir original_dir;
  Lay(original_dir, {{"main.for", Example("main.for")}, {"main.err", Example("main.err")}});
  Outcome original = RunWindowsZento(
      InDirectory({"main.for", "main.err", "main.lst"}, original_dir.path().string()));
  ASSERT_EQ(original.status, 0) << original.err;
  const std::string listing = ReadFile(original_dir / "main.lst");
  for (bool little_endian : {true, false}) {
    SCOPED_TRACE(little_endian ? "little-endian" : "big-endian");
    TempDir dir;
    Lay(dir, {{"main.for", Example("main.for")},
              {"u16.err", InUtf16(Example("main.err"), little_endian)}});
    Outcome from_file =
        RunWindowsZento(InDirectory({"main.for", "u16.err", "file.lst"}, dir.path().string()));
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, original.out);
    EXPECT_EQ(ReadFile(dir / "file.lst"), listing);
    PrepareWine();
    Outcome from_pipe =
        RunShell(std::string("dd if=u16.err bs=5 status=none | exec \"") + ZENTO_WINE + "\" \"" +
                     ZENTO_WINDOWS_BINARY + "\" main.for CON pipe.lst",
                 dir.path());
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
    EXPECT_EQ(from_pipe.out, original.out);
    EXPECT_EQ(ReadFile(dir / "pipe.lst"), listing);
  }
}

// What each build gives where they must differ.
struct Result {
  int status = 0;
  std::string err;  // empty after a complete listing, which is then in t.lst
};

struct Difference {
  std::string name;
  std::vector<FixtureFile> files;
  std::vector<std::string> arguments;
  Result on_linux;
  Result on_windows;
  std::string why;
};

void PrintTo(const Difference& d, std::ostream* os) {
  *os << d.name;
}

std::vector<Difference> Differences() {
  const FixtureFile t_for{"t.for", std::string(kSource)};
  const FixtureFile t_err{"t.err", ""};
  return {
      {"LetterCaseOfNames",
       {t_for, t_err},
       {"T.FOR", "T.ERR", "t.lst"},
       {1, Report(52, 6416, "OPEN", "T.FOR")},
       {0, ""},
       "Windows file systems ignore the letter case of names; Linux file systems do not"},
      {"BackslashSeparatesDirectories",
       {{"sub/t.for", std::string(kSource)}, t_err},
       {"sub\\t.for", "t.err", "t.lst"},
       {1, Report(52, 6416, "OPEN", "sub\\t.for")},
       {0, ""},
       "on Windows a backslash separates directories; on Linux it is a character of the name"},
      {"TrailingDotDropped",
       {t_for, t_err},
       {"t.for.", "t.err", "t.lst"},
       {1, Report(52, 6416, "OPEN", "t.for.")},
       {0, ""},
       "Windows drops the dots at the end of a name"},
      {"WildcardInName",
       {t_for, t_err},
       {"t*.for", "t.err", "t.lst"},
       {1, Report(52, 6416, "OPEN", "t*.for")},
       {1, Report(52, 6412, "OPEN", "t*.for")},
       "Windows refuses a name holding a wildcard as invalid; on Linux it is a name like any "
       "other"},
  };
}

class MustDiffer : public ::testing::TestWithParam<Difference> {};

void ExpectResult(const Result& expected, const Outcome& outcome, const TempDir& dir) {
  EXPECT_EQ(outcome.status, expected.status);
  EXPECT_EQ(outcome.err, expected.err);
  if (expected.status == 0) {
    EXPECT_EQ(ReadFile(dir / "t.lst"), kListing);
  }
}

TEST_P(MustDiffer, AndSaysWhy) {
  const Difference& d = GetParam();
  SCOPED_TRACE(d.why);
  TempDir on_linux_dir, on_windows_dir;
  Lay(on_linux_dir, d.files);
  Lay(on_windows_dir, d.files);

  {
    SCOPED_TRACE("on Linux");
    ExpectResult(d.on_linux, RunCommand(InDirectory(d.arguments, on_linux_dir.path().string())),
                 on_linux_dir);
  }
  {
    SCOPED_TRACE("on Windows");
    ExpectResult(d.on_windows,
                 RunWindowsZento(InDirectory(d.arguments, on_windows_dir.path().string())),
                 on_windows_dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MustDiffer, ::testing::ValuesIn(Differences()),
                         [](const auto& info) { return info.param.name; });

// The version line ends as each system ends a line, so that a shell's
// `$(zento --version)` is the name and the version alone: LF on Linux, CR LF
// on Windows. Everything a run writes keeps CR LF on both.
TEST(VersionLine, EndsAsEachSystemEndsALine) {
  TempDir on_linux_dir, on_windows_dir;
  Outcome on_linux = RunCommand(InDirectory({"--version"}, on_linux_dir.path().string()));
  Outcome on_windows = RunWindowsZento(InDirectory({"--version"}, on_windows_dir.path().string()));
  const std::string version = "zento " ZENTO_PROJECT_VERSION;
  EXPECT_EQ(on_linux.status, 0);
  EXPECT_EQ(on_linux.out, version + "\n");
  EXPECT_EQ(on_windows.status, 0);
  EXPECT_EQ(on_windows.out, version + "\r\n");
  EXPECT_EQ(on_windows.err, "");
}

// The printer: on Linux the caller hands it over as descriptor 4, the way DOS
// handed every program its printer handle; on Windows PRN is the system's
// printer device, and Wine has no printer port, so the open fails.
TEST(Printer, IsTheInheritedStreamOnLinuxAndTheSystemDeviceOnWindows) {
  // Wine gives its prefix a printer port only when the machine has one.
  if (std::filesystem::exists(std::string(ZENTO_WINE_PREFIX) + "/dosdevices/lpt1")) {
    GTEST_SKIP() << "this machine has a printer port, which Windows would print on";
  }
  TempDir on_linux_dir, on_windows_dir, printers;
  for (const TempDir* dir : {&on_linux_dir, &on_windows_dir}) {
    Lay(*dir, {{"t.for", std::string(kSource)}, {"t.err", ""}});
  }
  Invocation invocation = InDirectory({"t.for", "t.err", "prn.lst"}, on_linux_dir.path().string());
  invocation.printer = printers / "linux";
  Outcome on_linux = RunCommand(invocation);
  EXPECT_EQ(on_linux.status, 0) << on_linux.err;
  // A device takes each line as a record: its first character is the control
  // character, and the line end is owed until the next record.
  EXPECT_EQ(ReadFile(printers / "linux"), "    1       PROGRAM T\r\n    2       END\r\n");

  invocation.directory = on_windows_dir.path().string();
  invocation.printer = printers / "windows";
  Outcome on_windows = RunWindowsZento(invocation);
  EXPECT_EQ(on_windows.status, 1);
  EXPECT_EQ(on_windows.err, Report(62, 6416, "OPEN", "prn.lst"));
  EXPECT_EQ(ReadFile(printers / "windows"), "");
}

}  // namespace
}  // namespace zento::testing
