// Device names and names cut by characters on the Windows build, under Wine:
// the cases that the Linux build gives too, with the same results, and those
// where Windows names work otherwise.
#include <gtest/gtest.h>

#include "run/name_cases.h"
#include "support/temp_dir.h"
#include "wine/fixture.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

void ExpectOnWindows(const NameCase& c) {
  TempDir dir;
  Lay(dir, c.files);
  Outcome run = RunWindowsZento(InDirectory(c.arguments, dir.path().string(), c.input));
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(FilesIn(dir.path()), c.after);
}

class WindowsNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsNames, AreDevicesOrFilesAndCutByCharacters) {
  ExpectOnWindows(GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, WindowsNames, ::testing::ValuesIn(NameCases()),
                         [](const auto& info) { return info.param.name; });

std::vector<NameCase> WindowsCases() {
  const std::string source(kSource);
  const std::string listing(kListing);
  const std::string stop(kStopAlone);
  const FixtureFile t_for{"t.for", source};
  const FixtureFile t_err{"t.err", ""};
  return {
      // A backslash separates directories, so the "." of "con.d" stands in
      // a directory and makes no device; on Linux this name is the console.
      {"BackslashSeparatesComponents",
       {t_for, t_err, {"con.d/"}},
       {"t.for", "t.err", "con.d\\list"},
       {},
       0,
       stop,
       "",
       {{"t.for", source}, {"t.err", ""}, {"con.d/", ""}, {"con.d/list", listing}}},
      // Windows itself takes a device name in any directory as the device:
      // the system refuses to open "sub/con.lst" as a file, which on Linux is
      // one.
      {"SystemReservesDeviceNamesInDirectories",
       {t_for, t_err, {"sub/"}},
       {"t.for", "t.err", "sub/con.lst"},
       {},
       1,
       "",
       Report(62, 6412, "OPEN", "sub/con.lst"),
       {{"t.for", source}, {"t.err", ""}, {"sub/", ""}}},
  };
}

class WindowsOnlyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsOnlyNames, FollowWindowsNameRules) {
  ExpectOnWindows(GetParam());
}

INSTANTIATE_TEST_SUITE_P(WindowsBuild, WindowsOnlyNames, ::testing::ValuesIn(WindowsCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
