// Fewer than three file names: the usage text, the stop line, status 0.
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

TEST(Usage, ALongArgumentIsCutTo64Characters) {
  TempDir dir;
  std::string name(64, 'n');
  dir.Write(name, "x\r\n");
  dir.Write("a.err", "");
  Outcome run = RunZento({name + "123456", "a.err", "a.lst"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "a.lst"), "     1 x\r\n");
}

}  // namespace
}  // namespace zento::testing
