// Device names and names cut by characters on the Linux build: the cases
// both builds share, and those that only a Linux command line can give.
#include <gtest/gtest.h>

#include "run/name_cases.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace zento::testing {
namespace {

void ExpectCase(const NameCase& c) {
  TempDir dir;
  Lay(dir, c.files);
  Invocation invocation;
  invocation.arguments = c.arguments;
  invocation.directory = dir.path().string();
  invocation.input = c.input;
  Outcome run = RunCommand(invocation);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(FilesIn(dir.path()), c.after);
}

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, AreDevicesOrFilesAndCutByCharacters) {
  ExpectCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, Names, ::testing::ValuesIn(NameCases()),
                         [](const auto& info) { return info.param.name; });

// Only a Linux command line carries bytes that are no UTF-8, and only on
// Linux is a backslash a character of a name; Windows reserves device names
// in every directory, so "sub/con.lst" is a file here alone.
std::vector<NameCase> LinuxCases() {
  const std::string source(kSource);
  const std::string listing(kListing);
  const std::string stop(kStopAlone);
  const FixtureFile t_for{"t.for", source};
  const FixtureFile t_err{"t.err", ""};
  const std::map<std::string, std::string> inputs = {{"t.for", source}, {"t.err", ""}};
  auto with = [&inputs](std::map<std::string, std::string> more) {
    more.insert(inputs.begin(), inputs.end());
    return more;
  };
  const std::string a62(62, 'a');
  return {
      {"DeviceBaseInADirectory",
       {t_for, t_err, {"sub/"}},
       {"t.for", "t.err", "sub/con.lst"},
       {},
       0,
       stop,
       "",
       with({{"sub/", ""}, {"sub/con.lst", listing}})},
      {"BackslashIsNoSeparator",
       {t_for, t_err},
       {"t.for", "t.err", "con.d\\list"},
       {},
       0,
       std::string(kListingOnConsole),
       "",
       inputs},
      // A byte that begins no well-formed sequence counts as one character.
      {"MalformedBytesCountOneEach",
       {t_for, t_err},
       {"t.for", "t.err", a62 + "\xff\xc3z.lst"},
       {},
       0,
       stop,
       "",
       with({{a62 + "\xff\xc3", listing}})},
      {"TruncatedSequenceCountsByteByByte",
       {t_for, t_err},
       {"t.for", "t.err", a62 + "\xe2\x82z.lst"},
       {},
       0,
       stop,
       "",
       with({{a62 + "\xe2\x82", listing}})},
      {"OverlongFormCountsByteByByte",
       {t_for, t_err},
       {"t.for", "t.err", a62 + "\xc0\xafz.lst"},
       {},
       0,
       stop,
       "",
       with({{a62 + "\xc0\xaf", listing}})},
  };
}

class LinuxNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LinuxNames, AreDevicesOrFilesAndCutByCharacters) {
  ExpectCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LinuxBuild, LinuxNames, ::testing::ValuesIn(LinuxCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
