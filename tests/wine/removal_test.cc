// An old output list file in a directory or of a kind that the system
// protects. zento.exe empties the old file where it stands and writes the
// new listing into it, so a directory that takes no new name or gives up
// none does not stop it; a file that may not be written is protected. In
// every case nothing of the run's own is left beside it.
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
  std::string flag;    // set with chattr for the run
  std::string target;  // what it is set on
  bool listed;         // the run lists; otherwise it reports t.lst protected
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    // No name can be made or removed in the directory.
    {"InAnImmutableDirectory", "+i", ".", true},
    // Names can be made there but not removed.
    {"InAnAppendOnlyDirectory", "+a", ".", true},
    {"ThatIsImmutable", "+i", "t.lst", false},
    // It may only grow.
    {"ThatIsAppendOnly", "+a", "t.lst", false},
};

class ProtectedOldList : public ::testing::TestWithParam<Case> {};

TEST_P(ProtectedOldList, IsReplacedOrReportedAndLeavesNothing) {
  const Case& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "only root can set a file's immutable or append-only flag";
  TempDir dir;
  Lay(dir, {{"t.for", std::string(kSource)}, {"t.err", ""}, {"t.lst", "old"}});
  Outcome set = RunShell("chattr " + c.flag + " " + c.target, dir.path());
  if (set.status != 0) GTEST_SKIP() << "this file system keeps no such flag: " << set.err;

  Outcome run = RunWindowsZento(InDirectory({"t.for", "t.err", "t.lst"}, dir.path().string()));
  RunShell("chattr -i -a " + c.target, dir.path());

  EXPECT_EQ(run.status, c.listed ? 0 : 1);
  EXPECT_EQ(run.err, c.listed ? "" : Report(63, 6404, "CLOSE", "t.lst"));
  EXPECT_EQ(
      Snapshot(dir.path().string()),
      (std::map<std::string, std::string>{{"t.for", std::string(kSource)},
                                          {"t.err", ""},
                                          {"t.lst", c.listed ? std::string(kListing) : "old"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtectedOldList, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// An old list file of two names is one file, written in place: both names
// show the new listing, as the file behind a symbolic link does.
TEST(OldListOfTwoNames, ShowsTheNewListingUnderBoth) {
  TempDir dir;
  Lay(dir, {{"t.for", std::string(kSource)},
            {"t.err", ""},
            {"t.lst", "old"},
            {"copy.lst", "", false, /*link_of=*/"t.lst"}});
  Outcome run = RunWindowsZento(InDirectory({"t.for", "t.err", "t.lst"}, dir.path().string()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(dir.path().string()),
            (std::map<std::string, std::string>{{"t.for", std::string(kSource)},
                                                {"t.err", ""},
                                                {"t.lst", std::string(kListing)},
                                                {"copy.lst", std::string(kListing)}}));
}

}  // namespace
}  // namespace zento::testing
