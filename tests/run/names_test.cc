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
  const std::string a61(61, 'a');
  const std::string a62(62, 'a');
  // An output list file's name of 64 characters, and one of 65 whose cut
  // form names a file that stays as it is.
  auto linux_whole = [&](std::string name, const std::string& list) -> NameCase {
    return {std::move(name),        {t_for, t_err}, {"t.for", "t.err", list}, {}, 0, stop, "",
            with({{list, listing}})};
  };
  auto linux_cut = [&](std::string name, const std::string& list,
                       const std::string& cut_form) -> NameCase {
    return {std::move(name),
            {t_for, t_err, {cut_form, "precious\r\n"}},
            {"t.for", "t.err", list},
            {},
            1,
            "",
            Report(62, 6412, "OPEN", list),
            with({{cut_form, "precious\r\n"}})};
  };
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
      // A byte that begins no well-formed sequence counts as one character,
      // and so does each byte of an encoded surrogate, which is no UTF-8.
      linux_whole("MalformedBytesCountOneEach", a62 + "\xff\xc3"),
      linux_cut("MalformedBytesPastTheField", a62 + "\xff\xc3z", a62 + "\xff\xc3"),
      linux_whole("TruncatedSequenceCountsByteByByte", a62 + "\xe2\x82"),
      linux_cut("TruncatedSequencePastTheField", a62 + "\xe2\x82z", a62 + "\xe2\x82"),
      linux_whole("OverlongFormCountsByteByByte", a62 + "\xc0\xaf"),
      linux_cut("OverlongFormPastTheField", a62 + "\xc0\xafz", a62 + "\xc0\xaf"),
      linux_whole("EncodedSurrogateCountsThreeCharacters", a61 + "\xed\xa0\x80"),
      linux_cut("EncodedSurrogatePastTheField", a62 + "\xed\xa0\x80", a62 + "\xed\xa0"),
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
