// An old output list file that zento.exe cannot move away to remove it:
// the run ends with the report for a protected file, the old file stays
// under its name, and nothing of the run's own is left beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "wine/fixture.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

struct Case {
  std::string name;
  std::string immutable;  // made immutable (chattr +i) for the run
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    // No directory can be made beside the old file.
    {"InADirectoryThatTakesNoNewName", "."},
    // The directory is made, but the old file cannot move into it.
    {"ThatCannotBeRenamed", "t.lst"},
};

class UnmovableOldList : public ::testing::TestWithParam<Case> {};

TEST_P(UnmovableOldList, IsReportedAsProtectedAndStays) {
  const Case& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file immutable";
  TempDir dir;
  Lay(dir, {{"t.for", std::string(kSource)}, {"t.err", ""}, {"t.lst", "old"}});
  Outcome immutable = RunShell("chattr +i " + c.immutable, dir.path());
  if (immutable.status != 0) {
    GTEST_SKIP() << "this file system keeps no immutable flag: " << immutable.err;
  }

  Outcome run = RunWindowsZento(InDirectory({"t.for", "t.err", "t.lst"}, dir.path().string()));
  RunShell("chattr -i " + c.immutable, dir.path());

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(63, 6404, "CLOSE", "t.lst"));
  EXPECT_EQ(Snapshot(dir.path().string()),
            (std::map<std::string, std::string>{
                {"t.for", std::string(kSource)}, {"t.err", ""}, {"t.lst", "old"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnmovableOldList, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
