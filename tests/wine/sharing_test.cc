// Another program may hold a file open on Windows and decide what others may
// do with it meanwhile; Linux has no such sharing modes, so these runs have
// no Linux counterpart. zento opens an existing file read-write, then
// read-only, then write-only, and takes the first mode the holder allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"
#include "support/text.h"
#include "wine/fixture.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

struct Case {
  std::string name;
  HeldFile held;
  int status;
  std::string err;       // empty after a complete listing in t.lst
  std::string old_list;  // what t.lst holds afterwards when the run failed
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    // The fortran file is only read, which a holder that denies writing
    // allows.
    {"FortranFileHeldDenyingWrites", {"deny-write", "t.for"}, 0, "", ""},
    {"FortranFileHeldDenyingAll",
     {"deny-all", "t.for"},
     1,
     Report(52, 6414, "OPEN", "t.for"),
     "old"},
    // The old output list file opens read-only, but it cannot be deleted
    // while it is held: it stays.
    {"OldListHeldDenyingWrites",
     {"deny-write", "t.lst"},
     1,
     Report(63, 6404, "CLOSE", "t.lst"),
     "old"},
    {"OldListHeldDenyingAll", {"deny-all", "t.lst"}, 1, Report(62, 6414, "OPEN", "t.lst"), "old"},
};

class Sharing : public ::testing::TestWithParam<Case> {};

TEST_P(Sharing, DecidesWhatZentoMayOpen) {
  const Case& c = GetParam();
  TempDir dir;
  Lay(dir, {{"t.for", std::string(kSource)}, {"t.err", ""}, {"t.lst", "old"}});

  Outcome outcome =
      RunWindowsCommandLine("zento.exe t.for t.err t.lst", dir.path().string(), {}, c.held);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(ReadFile(dir / "t.lst"), c.status == 0 ? std::string(kListing) : c.old_list);
  std::map<std::string, std::string> files = Snapshot(dir.path().string());
  EXPECT_EQ(files.size(), 3u) << "nothing but the three files is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Sharing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
