// The command line: fewer than three file names give the usage text, the
// stop line and status 0, except `--version` alone, which gives the version
// line; names after the third are ignored; a name longer than its field is
// refused whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

const std::string kUsage(kUsageOutput);

TEST(Usage, FewerThanThreeNamesShowTheUsageAndTouchNothing) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"a.for"}, {"a.for", "a.err"}, {"", ""}}) {
    TempDir dir;
    dir.Write("a.for", "      END\r\n");
    Outcome run = RunZento(arguments, dir.path());
    EXPECT_EQ(run.out, kUsage) << arguments.size() << " arguments";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// `--version` alone names the program and the version it was built as, on
// one line ended as Linux ends a line, with LF alone; given with other
// arguments, or spelt another way, it is a file name like any other, and a
// run takes no options.
TEST(Usage, VersionAloneNamesTheVersion) {
  const std::string version = "zento " ZENTO_PROJECT_VERSION "\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {{"--version"}, version, "", 0},
      {{"--version", "a.err"}, kUsage, "", 0},
      {{"--VERSION"}, kUsage, "", 0},
      {{"-v"}, kUsage, "", 0},
      {{" --version"}, kUsage, "", 0},
      {{"--version", "a.err", "a.lst"}, "", Report(52, 6416, "OPEN", "--version"), 1},
      {{"a.for", "a.err", "--version"}, std::string(kStopAlone), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + ", " + std::to_string(c.arguments.size()) + " arguments");
    TempDir dir;
    dir.Write("a.for", "      END\r\n");
    dir.Write("a.err", "");
    Outcome run = RunZento(c.arguments, dir.path());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    // Only a run of three names makes a file, here one named --version.
    bool listed = c.arguments.size() == 3 && c.status == 0;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), listed ? 3 : 2);
  }
}

TEST(Usage, ArgumentsAfterTheThirdHaveNoEffect) {
  TempDir dir;
  dir.Write("a.for", "      END\r\n");
  dir.Write("a.err", "");
  Outcome run = RunZento({"a.for", "a.err", "a.lst", "b.lst", "c"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kStopAlone);
  EXPECT_EQ(ReadFile(dir / "a.lst"), "     1       END\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.lst"));
}

// A name longer than its 64-character field is never cut into another name:
// the run refuses it, and the file the cut name would name stays as it is.
TEST(Usage, ALongArgumentIsRefusedWhole) {
  for (std::size_t length : {65, 70, 300}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string fortran = std::string(length - 4, 'f') + ".for";
    const std::string list = std::string(length - 4, 'l') + ".lst";
    dir.Write("a.err", "");

    Outcome missing = RunZento({fortran, "a.err", list}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, Report(52, 6412, "OPEN", fortran));

    dir.Write(fortran.substr(0, 64), "x\r\n");
    dir.Write(list.substr(0, 64), "precious\r\n");
    Outcome run = RunZento({fortran, "a.err", list}, dir.path());
    EXPECT_EQ(run.err, Report(52, 6412, "OPEN", fortran));
    run = RunZento({fortran.substr(0, 64), "a.err", list}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(62, 6412, "OPEN", list));
    EXPECT_EQ(ReadFile(dir / list.substr(0, 64)), "precious\r\n");
    EXPECT_EQ(ReadFile(dir / fortran.substr(0, 64)), "x\r\n");
  }
}

}  // namespace
}  // namespace zento::testing
