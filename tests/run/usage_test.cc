// The command line: fewer than three file names give the usage text, the
// stop line and status 0; names after the third are ignored; each name is
// cut to the 64 characters of its field.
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

// An argument longer than a name field keeps its first 64 characters: the
// run opens files, reports them and creates them under those.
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
