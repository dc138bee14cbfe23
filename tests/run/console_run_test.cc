// What reaches the console and the devices: the echo of the error file and
// listings sent to a device name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

Outcome Echo(const std::string& error) {
  TempDir dir;
  dir.Write("t.for", "");
  dir.Write("t.err", error);
  return RunZento({"t.for", "t.err", "t.lst"}, dir.path());
}

// Each error-file line shows as a blank and the line less its trailing
// blanks; a console line takes at most 79 characters of it.
TEST(Echo, ShowsEveryLineSplitAt79Characters) {
  const std::string message_78 = "T.FOR(1) : " + std::string(67, 'm');
  struct Case {
    std::string line;
    std::string shown;
  } cases[] = {
      {"", "  "},
      {"     ", "  "},
      {"text   ", " text"},
      {"\ttab", " \ttab"},
      {std::string(77, 'a'), " " + std::string(77, 'a')},
      {std::string(78, 'b'), " " + std::string(78, 'b') + "\r\n"},
      {std::string(79, 'c'), " " + std::string(78, 'c') + "\r\nc"},
      {std::string(80, 'd'), " " + std::string(78, 'd') + "\r\ndd"},
      {std::string(85, 'e'), " " + std::string(78, 'e') + "\r\nee"},
      // After two messages the console puts a message's echo in its block
      // itself; one of 78 characters still has its empty record after it.
      {"T.FOR(1) : one\r\nT.FOR(1) : two\r\n" + message_78,
       " T.FOR(1) : one\r\n T.FOR(1) : two\r\n " + message_78 + "\r\n"},
  };
  for (const Case& c : cases) {
    Outcome run = Echo(c.line + "\r\n");
    EXPECT_EQ(run.out, c.shown + std::string(kStopAfterOutput)) << c.line.size();
  }
}

struct Fixture {
  Fixture() {
    dir.Write("t.for", Crlf({"      X = 1", "      END"}));
    dir.Write("t.err",
              Crlf({"T.FOR(1) : error", "0.FOR(1) : zero", "+.FOR(1) : plus", "1.FOR(2) : one"}));
  }
  Outcome Run(const std::string& list, std::optional<std::string> printer = std::nullopt) {
    Invocation invocation;
    invocation.arguments = {"t.for", "t.err", list};
    invocation.directory = dir.path();
    invocation.printer = std::move(printer);
    return RunCommand(invocation);
  }
  TempDir dir;
};

// On a device every line is a record: its first character is the control
// character and is not shown.
const std::string kRecords =
    "    1       X = 1\r\n"
    ".FOR(1) : error\r\n\r\n"
    ".FOR(1) : zero\r"
    ".FOR(1) : plus\r\n"
    "    2       END\r\n\f\b \r"
    ".FOR(2) : one\r\n";

const std::string kListing = Crlf({"     1       X = 1", "T.FOR(1) : error", "0.FOR(1) : zero",
                                   "+.FOR(1) : plus", "     2       END", "1.FOR(2) : one"});

const std::string kEcho =
    " T.FOR(1) : error\r\n 0.FOR(1) : zero\r\n +.FOR(1) : plus\r\n 1.FOR(2) : one";

TEST(Devices, AListingSentToTheConsoleFollowsTheRecordRules) {
  Fixture f;
  Outcome run = f.Run("con.lst");
  EXPECT_EQ(run.status, 0) << run.err;
  // The console echo and the device keep line ends of their own.
  EXPECT_EQ(run.out,
            " T.FOR(1) : error    1       X = 1\r\n"
            ".FOR(1) : error\r\n 0.FOR(1) : zero\r\n\r\n.FOR(1) : zero\r\n +.FOR(1) : plus\r"
            ".FOR(1) : plus\r\n 1.FOR(2) : one\r\n    2       END\r\n\f\b \r.FOR(2) : one\r\n"
            "\r\n \r\n\r\n");
  EXPECT_FALSE(fs::exists(f.dir / "con.lst"));
}

TEST(Devices, ThePrinterIsDescriptorFour) {
  Fixture f;
  Outcome run = f.Run("PRN", f.dir / "printer.txt");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(f.dir / "printer.txt"), kRecords);
  EXPECT_EQ(run.out, kEcho + std::string(kStopAfterOutput));

  run = f.Run("lpt1.lst");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(62, 6416, "OPEN", "lpt1.lst"));
}

TEST(Devices, TheErrorStream) {
  Fixture f;
  Outcome run = f.Run("err");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kRecords);
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Nothing but a regular file is ever removed, also when root runs the program.
TEST(Devices, TheNullDeviceIsWrittenAndNeverRemoved) {
  for (std::string name : {"nul", "NUL.LST", "/dev/null"}) {
    Fixture f;
    Outcome run = f.Run(name);
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(run.out, kEcho + std::string(kStopAfterOutput)) << name;
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));
    if (name.front() != '/') {
      EXPECT_FALSE(fs::exists(f.dir / name)) << name;
    }
  }
}

// The standard output by its path: written in place, never removed, also
// when root runs the program.
TEST(Devices, StandardOutputByItsPath) {
  std::error_code no_such_path;
  const fs::file_type before = fs::symlink_status("/dev/stdout", no_such_path).type();
  if (before == fs::file_type::not_found) GTEST_SKIP() << "this machine has no /dev/stdout";
  Fixture f;
  Outcome run = f.Run("/dev/stdout");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::symlink_status("/dev/stdout").type(), before) << "/dev/stdout is left as it was";
  // Console records and listing blocks share the one file position.
  EXPECT_NE(run.out.find(kListing), std::string::npos) << run.out;
  EXPECT_EQ(run.out.size(), kListing.size() + kEcho.size() + kStopAfterOutput.size());
}

// A link is followed, not removed: the listing replaces the content of the
// file it points to.
TEST(Devices, ALinkToARegularFileIsWrittenThrough) {
  Fixture f;
  f.dir.Write("target.lst", std::string(5000, 'o'));
  fs::create_symlink("target.lst", f.dir / "link.lst");
  Outcome run = f.Run("link.lst");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(f.dir / "link.lst"));
  EXPECT_EQ(ReadFile(f.dir / "target.lst"), kListing);
}

// Standard output through a pipe gets the same bytes as a file does.
TEST(Echo, IsTheSameThroughAPipe) {
  Fixture f;
  Outcome piped = RunShell(std::string(ZENTO_BINARY) + " t.for t.err t.lst | cat", f.dir.path());
  Outcome direct = f.Run("t.lst");
  EXPECT_EQ(piped.out, direct.out);
  EXPECT_EQ(piped.out, kEcho + std::string(kStopAfterOutput));
}

// A console that cannot be written is a failure, not a success.
TEST(Echo, AFullConsoleEndsTheRunWithAFailure) {
  Fixture f;
  Outcome run =
      RunShell(std::string(ZENTO_BINARY) + " t.for t.err t.lst > /dev/full", f.dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(78, 6422, "WRITE", "CON"));
  EXPECT_EQ(ReadFile(f.dir / "t.lst"), "") << "the run ends at the first echo";
}

TEST(Devices, AReadOnlyFileBehindALinkIsNotOverwritten) {
  Fixture f;
  f.dir.Write("target.lst", "keep");
  fs::permissions(f.dir / "target.lst", fs::perms::owner_read);
  fs::create_symlink("target.lst", f.dir / "link.lst");
  Outcome run = f.Run("link.lst");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(65, 6414, "OPEN", "link.lst"));
  EXPECT_EQ(ReadFile(f.dir / "target.lst"), "keep");
}

}  // namespace
}  // namespace zento::testing
