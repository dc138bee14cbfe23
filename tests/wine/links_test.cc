// Symbolic links as output list files. Wine shows a Unix link to a file as
// that file, and removing it there would remove the file it leads to; the
// Windows build sees through that and writes such a link in place, as the
// Linux build does, and both give the same results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/name_cases.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "wine/fixture.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

struct Link {
  std::string name;
  std::string target;  // as the link holds it
};

struct LinkCase {
  std::string name;
  std::vector<FixtureFile> files;
  Link link;
  int status;
  std::string err;
  std::map<std::string, std::string> after;  // every file, a link by what it leads to
  // The list file's name on the Windows command line, when it is not the
  // link's own: one in other letter case, which only Windows finds.
  std::string windows_name = {};
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<LinkCase> LinkCases() {
  const std::string source(kSource);
  const std::string listing(kListing);
  const FixtureFile t_for{"t.for", source};
  const FixtureFile t_err{"t.err", ""};
  return {
      // The file behind the link gets the listing; the link stays.
      {"LinkBesideItsTarget",
       {t_for, t_err, {"target.lst", std::string(5000, 'o')}},
       {"t.lst", "target.lst"},
       0,
       "",
       {{"t.for", source}, {"t.err", ""}, {"target.lst", listing}, {"t.lst", listing}}},
      {"LinkToAnotherDirectory",
       {t_for, t_err, {"o/other.lst", "old"}},
       {"t.lst", "o/other.lst"},
       0,
       "",
       {{"t.for", source},
        {"t.err", ""},
        {"o/", ""},
        {"o/other.lst", listing},
        {"t.lst", listing}}},
      {"LinkNamedInOtherLetterCase",
       {t_for, t_err, {"target.lst", "old"}},
       {"t.lst", "target.lst"},
       0,
       "",
       {{"t.for", source}, {"t.err", ""}, {"target.lst", listing}, {"t.lst", listing}},
       "T.LST"},
      // A read-only file behind a link is not overwritten.
      {"LinkToAReadOnlyFile",
       {t_for, t_err, {"target.lst", "keep", /*read_only=*/true}},
       {"t.lst", "target.lst"},
       1,
       Report(65, 6414, "OPEN", "t.lst"),
       {{"t.for", source}, {"t.err", ""}, {"target.lst", "keep"}, {"t.lst", "keep"}}},
      // A link to a directory, which Windows shows as a reparse point, is
      // neither removed nor written.
      {"LinkToADirectory",
       {t_for, t_err, {"o/"}},
       {"t.lst", "o"},
       1,
       Report(62, 6414, "OPEN", "t.lst"),
       {{"t.for", source}, {"t.err", ""}, {"o/", ""}, {"t.lst/", ""}}},
      // Another name for the fortran file is refused before anything is
      // touched.
      {"LinkToTheFortranFile",
       {t_for, t_err},
       {"t.lst", "t.for"},
       1,
       Report(62, 6413, "OPEN", "t.lst"),
       {{"t.for", source}, {"t.err", ""}, {"t.lst", source}}},
  };
}

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, AreWrittenInPlaceOnLinuxAndOnWindows) {
  const LinkCase& c = GetParam();
  TempDir on_linux_dir, on_windows_dir;
  for (const TempDir* dir : {&on_linux_dir, &on_windows_dir}) {
    Lay(*dir, c.files);
    fs::create_symlink(c.link.target, dir->path() / c.link.name);
  }
  std::string windows_name = c.windows_name.empty() ? c.link.name : c.windows_name;

  Outcome on_linux =
      RunCommand(InDirectory({"t.for", "t.err", c.link.name}, on_linux_dir.path().string()));
  Outcome on_windows = RunWindowsZento(
      InDirectory({"t.for", "t.err", windows_name}, on_windows_dir.path().string()));

  for (const auto& [build, outcome, dir] :
       {std::tuple{"on Linux", &on_linux, &on_linux_dir},
        std::tuple{"on Windows", &on_windows, &on_windows_dir}}) {
    SCOPED_TRACE(build);
    EXPECT_EQ(outcome->status, c.status) << outcome->err;
    EXPECT_EQ(outcome->err, c.err);
    EXPECT_TRUE(fs::is_symlink(dir->path() / c.link.name)) << "the link stays a link";
    EXPECT_EQ(FilesIn(dir->path()), c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Links, ::testing::ValuesIn(LinkCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
