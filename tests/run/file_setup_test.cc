// Opening the three files: what each failure reports and what it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFortran = Crlf({"      PROGRAM T", "      END"});
const std::string kListing = Crlf({"     1       PROGRAM T", "     2       END"});
const std::string kOld =
    "an old listing, longer than the new one will be\r\n" + std::string(500, 'o');

// A directory holding t.for, an empty t.err and an old t.lst.
struct ListDir {
  ListDir() {
    dir.Write("t.for", kFortran);
    dir.Write("t.err", "");
    dir.Write("t.lst", kOld);
  }
  Outcome Run(const std::vector<std::string>& arguments,
              std::optional<std::string> input = std::nullopt) const {
    return RunZento(arguments, dir.path(), std::move(input));
  }
  TempDir dir;
};

void ExpectFailure(const Outcome& run, int position, int failure, const std::string& name) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(position, failure, "OPEN", name));
}

TEST(FileSetup, ReplacesAnOldListFileWhole) {
  ListDir s;
  Outcome run = s.Run({"t.for", "t.err", "t.lst"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kListing);
  fs::remove(s.dir / "t.lst");
  EXPECT_EQ(s.Run({"t.for", "t.err", "t.lst"}).status, 0);
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kListing);
}

TEST(FileSetup, MissingInputsLeaveTheOldListFileAlone) {
  ListDir s;
  Outcome run = s.Run({"none.for", "t.err", "t.lst"});
  ExpectFailure(run, 52, 6416, "none.for");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);

  ExpectFailure(s.Run({"t.for", "none.err", "t.lst"}), 56, 6416, "none.err");
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
  ExpectFailure(s.Run({"t.for", "t.err", "no/such/dir/t.lst"}), 65, 6416, "no/such/dir/t.lst");
  // A symbolic link that leads round in a loop leads to no file either.
  fs::create_symlink("loop.for", s.dir / "loop.for");
  ExpectFailure(s.Run({"loop.for", "t.err", "t.lst"}), 52, 6416, "loop.for");
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
}

TEST(FileSetup, TheSameNameTwiceIsRefused) {
  ListDir s;
  ExpectFailure(s.Run({"t.for", "T.FOR", "t.lst"}), 56, 6413, "T.FOR");
  ExpectFailure(s.Run({"t.for", "t.err", "T.For"}), 62, 6413, "T.For");
  EXPECT_EQ(ReadFile(s.dir / "t.for"), kFortran);
  ExpectFailure(s.Run({"t.for", "t.err", "t.ERR"}), 62, 6413, "t.ERR");
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
}

// Another name for an input is refused as the same name would be, before
// anything is deleted: the user's source is never replaced by its listing.
TEST(FileSetup, AnotherNameForAnInputIsRefused) {
  ListDir s;
  fs::create_directory(s.dir / "sub");
  fs::create_hard_link(s.dir / "t.for", s.dir / "hard.lst");
  fs::create_symlink("t.for", s.dir / "soft.lst");
  fs::create_symlink("t.err", s.dir / "soft-err.lst");
  for (const std::string& name : std::vector<std::string>{
           "./t.for", "sub/../t.for", s.dir / "t.for", "hard.lst", "soft.lst", "soft-err.lst"}) {
    ExpectFailure(s.Run({"t.for", "t.err", name}), 62, 6413, name);
    EXPECT_EQ(ReadFile(s.dir / "t.for"), kFortran) << name;
    EXPECT_TRUE(fs::is_symlink(s.dir / "soft.lst"));
    EXPECT_TRUE(fs::exists(s.dir / "hard.lst"));
  }
}

// A file nobody may write is protected against deletion, also for root.
TEST(FileSetup, AReadOnlyOldListFileStays) {
  ListDir s;
  fs::permissions(s.dir / "t.lst", fs::perms::owner_read | fs::perms::group_read);
  Outcome run = s.Run({"t.for", "t.err", "t.lst"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(63, 6404, "CLOSE", "t.lst"));
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
}

TEST(FileSetup, AReadOnlyFortranFileIsListed) {
  ListDir s;
  fs::permissions(s.dir / "t.for", fs::perms::owner_read);
  EXPECT_EQ(s.Run({"t.for", "t.err", "t.lst"}).status, 0);
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kListing);
}

// A directory is refused under each of the three roles, and stays as it is;
// so does the old output list file.
TEST(FileSetup, DirectoriesAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int position;
  } cases[] = {
      {{"d", "t.err", "t.lst"}, 52},
      {{"t.for", "d", "t.lst"}, 56},
      {{"t.for", "t.err", "d"}, 62},
  };
  for (const Case& c : cases) {
    ListDir s;
    fs::create_directory(s.dir / "d");
    ExpectFailure(s.Run(c.arguments), c.position, 6414, "d");
    EXPECT_TRUE(fs::is_directory(s.dir / "d")) << c.position;
    EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld) << c.position;
  }
}

TEST(FileSetup, AListFileInADirectoryWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root may create files in any directory";
  ListDir s;
  fs::create_directory(s.dir / "locked");
  fs::permissions(s.dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  ExpectFailure(s.Run({"t.for", "t.err", "locked/t.lst"}), 65, 6414, "locked/t.lst");
}

TEST(FileSetup, NamesLoseTheirLeadingAndTrailingBlanks) {
  ListDir s;
  Outcome run = s.Run({"  t.for", "t.err  ", " t.lst "});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kListing);
}

const std::string kPrompt = "File name missing or blank - please enter file name\r\nUNIT ";

TEST(BlankNames, AreAskedForAtThePrompt) {
  ListDir s;
  Outcome run = s.Run({"", "t.err", "t.lst"}, "t.for\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kPrompt + "10? " + std::string(kStopAlone));
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kListing);

  run = s.Run({" ", "  ", ""}, "   \r\nt.for\r\nt.err\r\n  new.lst  \r\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kPrompt + "10? " + kPrompt + "10? " + kPrompt + "11? " + kPrompt + "12? " +
                         std::string(kStopAlone));
  EXPECT_EQ(ReadFile(s.dir / "new.lst"), kListing);
}

TEST(BlankNames, EndOfStandardInputAtThePromptEndsTheRun) {
  for (std::string input : {"", "  \n", "\n\n"}) {
    ListDir s;
    Outcome run = s.Run({"", "t.err", "t.lst"}, input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(52, 6501, "READ", "CON"));
    EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
  }
}

// A blank name takes the next argument, which is the name of an open file.
TEST(BlankNames, ABlankErrorOrListFileTakesTheFortranFilesName) {
  ListDir s;
  ExpectFailure(s.Run({"t.for", "", "t.lst"}), 56, 6413, "t.for");
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
  ExpectFailure(s.Run({"t.for", "t.err", ""}), 65, 6413, "t.for");
  ExpectFailure(s.Run({"", "t.err", " "}, "t.for\n"), 65, 6413, "t.err");
}

// A name typed at the prompt for the output list file is replaced like one
// given on the command line. (A name the rule takes from an argument is
// always that of an open file: see the test above.)
TEST(BlankNames, ASuppliedListNameThatExistsIsReplaced) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    std::string reply;
    std::string report;  // empty: the run succeeds and t.lst holds the listing
  } cases[] = {
      {"an old file, asked for", {"", "", ""}, "t.for\nt.err\nt.lst\n", ""},
      {"a read-only old file",
       {"", "", ""},
       "t.for\nt.err\nro.lst\n",
       Report(63, 6404, "CLOSE", "ro.lst")},
      {"another name of an input",
       {"", "", ""},
       "t.for\nt.err\n./t.for\n",
       Report(62, 6413, "OPEN", "./t.for")},
      {"an open file's name",
       {"", "", ""},
       "t.for\nt.err\nT.FOR\n",
       Report(65, 6413, "OPEN", "T.FOR")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListDir s;
    s.dir.Write("ro.lst", kOld);
    fs::permissions(s.dir / "ro.lst", fs::perms::owner_read);
    Outcome run = s.Run(c.arguments, c.reply);
    EXPECT_EQ(run.status, c.report.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(run.err, c.report);
    if (c.report.empty()) {
      EXPECT_EQ(ReadFile(s.dir / "t.lst"), kListing);
    }
    EXPECT_EQ(ReadFile(s.dir / "t.for"), kFortran);
    EXPECT_EQ(ReadFile(s.dir / "ro.lst"), kOld);
  }
}

// A reply longer than 79 characters is never cut into another name. The
// report shows its first 80 characters and "..." for those after them, and
// says the limit of a reply.
TEST(BlankNames, AReplyLongerThan79CharactersIsRefused) {
  ListDir s;
  std::string name(79, 'f');
  s.dir.Write(name, kFortran);
  Outcome run = s.Run({"", "t.err", "t.lst"}, name + "EXTRA\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, RefusedName(52, name + "E...", 79));
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
  EXPECT_EQ(ReadFile(s.dir / name), kFortran);
}

// A reply of any length is read whole: anything but blanks past its 79th
// character, in the bytes the reply keeps or far past them, makes a name
// that does not fit, refused before the old file is touched. The report
// shows the reply's first 80 characters, blanks and all, and "..." where
// anything but blanks came after them. Blanks after the name, however
// many, are no part of it.
TEST(BlankNames, ANonBlankAnywherePastTheReplysCharactersIsRefused) {
  struct Case {
    std::string what;
    std::string tail;  // after "t.lst" in the reply for the output list file
    std::string report;
  };
  const std::string refused = RefusedName(62, "t.lst" + std::string(75, ' ') + "...", 79);
  const Case cases[] = {
      {"the 80th character", std::string(74, ' ') + "x",
       RefusedName(62, "t.lst" + std::string(74, ' ') + "x", 79)},
      {"the 80th character, then blanks", std::string(74, ' ') + "x" + std::string(100, ' '),
       RefusedName(62, "t.lst" + std::string(74, ' ') + "x", 79)},
      {"past the 80th character", std::string(100, ' ') + ".bak", refused},
      {"past the bytes kept", std::string(315, ' ') + ".bak", refused},
      {"far past them", std::string(100000, ' ') + "x", refused},
      {"a lone CR far past them", std::string(1000, ' ') + "\r ", refused},
      {"blanks far past them", std::string(100000, ' '), ""},
      {"blanks and CR LF far past them", std::string(1000, ' ') + "\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListDir s;
    Outcome run = s.Run({" ", " ", " "}, "t.for\nt.err\nt.lst" + c.tail + "\n");
    EXPECT_EQ(run.status, c.report.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(ReadFile(s.dir / "t.lst"), c.report.empty() ? kListing : kOld);
  }
}

TEST(FileSetup, NoHandleLeftForTheErrorFile) {
#ifdef ZENTO_SANITIZE
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own at start-up";
#endif
#ifdef ZENTO_EMULATED
  GTEST_SKIP() << "under qemu the script that starts the emulator and the emulator itself need "
                  "descriptors of their own";
#endif
  ListDir s;
  // Eight descriptors, of which only 3 is free once the program runs: the
  // fortran file takes it.
  Outcome run = RunShell("ulimit -n 8 && exec " + std::string(ZENTO_BINARY) +
                             " t.for t.err t.lst 4</dev/null 5</dev/null 6</dev/null 7</dev/null",
                         s.dir.path());
  ExpectFailure(run, 56, 6417, "t.err");
  EXPECT_EQ(ReadFile(s.dir / "t.lst"), kOld);
}

// A FIFO named as the output list file is written in place, never removed.
TEST(FileSetup, AFifoReceivesTheListing) {
  ListDir s;
  ASSERT_EQ(mkfifo((s.dir / "fifo").c_str(), 0644), 0);
  Outcome run = RunShell("cat fifo > got & " + std::string(ZENTO_BINARY) +
                             " t.for t.err fifo; status=$?; wait; exit $status",
                         s.dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(s.dir / "got"), kListing);
  struct stat st {};
  EXPECT_EQ(stat((s.dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace zento::testing
