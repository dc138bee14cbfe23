// A whole listing while the system fails on purpose at one chosen call: the
// exact failure report, exit status 1, the inputs unchanged, and the output
// list file holding exactly what was written before the failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "faulty/faulty_run.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "textio/text_file.h"

namespace zento::testing {
namespace {

constexpr std::string_view kFortran =
    "      PROGRAM T\r\n"
    "      X = 1\r\n"
    "      Y = 2\r\n"
    "      END\r\n";
constexpr std::string_view kErrors =
    "compiling A.FOR\r\n"
    "A.FOR(2) : error F2115: first\r\n"
    "A.FOR(2) : error F2116: second\r\n"
    "plain line between\r\n"
    "A.FOR(4) : warning F4000: last line\r\n"
    "A.FOR(9) : error F2000: past the end\r\n"
    "2 errors, 1 warning\r\n";
constexpr std::string_view kListing =
    "     1       PROGRAM T\r\n"
    "     2       X = 1\r\n"
    "A.FOR(2) : error F2115: first\r\n"
    "A.FOR(2) : error F2116: second\r\n"
    "     3       Y = 2\r\n"
    "     4       END\r\n"
    "A.FOR(4) : warning F4000: last line\r\n"
    "A.FOR(9) : error F2000: past the end\r\n";
constexpr std::string_view kEcho =
    " compiling A.FOR\r\n"
    " A.FOR(2) : error F2115: first\r\n"
    " A.FOR(2) : error F2116: second\r\n"
    " plain line between\r\n"
    " A.FOR(4) : warning F4000: last line\r\n"
    " A.FOR(9) : error F2000: past the end\r\n"
    " 2 errors, 1 warning\r\n";
constexpr std::string_view kEchoOfTheFirstFetch =
    " compiling A.FOR\r\n"
    " A.FOR(2) : error F2115: first\r\n";
constexpr std::string_view kOldListing = "an old listing\r\n";

std::string Prefix(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, n));
}

// The listing up to the message that waits for the end of the fortran file.
std::string ListingBeforeLastMessage() {
  return Prefix(kListing, kListing.find("A.FOR(9)"));
}

struct Case {
  std::string name;
  std::vector<std::string> options;
  std::string report;
  std::optional<std::string> listing;  // nothing: no output list file is left
  std::string out;
  bool old_listing = false;  // an old output list file is there before the run
};

// The calls of this run with the default block size: opens of a.for, a.err
// and a.lst (and of the old a.lst before, when there is one); read 1 takes
// all of a.err, read 2 all of a.for, read 3 finds the end of a.for, read 4
// the end of a.err; write 1 is standard output, whose records were shown
// before the listing's block is written, write 2 a.lst at its close, write
// 3 the console's last line end.
std::vector<Case> Cases() {
  return {
      {"FirstErrorFileRead",
       {"--fail=read:1:read-error"},
       Report(77, 6500, "READ", "a.err"),
       "",
       ""},
      {"FirstFortranFileRead",
       {"--fail=read:2:read-error"},
       Report(90, 6500, "READ", "a.for"),
       "",
       std::string(kEchoOfTheFirstFetch)},
      {"FortranFileReadAtItsEnd",
       {"--fail=read:3:read-error"},
       Report(90, 6500, "READ", "a.for"),
       ListingBeforeLastMessage(),
       Prefix(kEcho, kEcho.find(" 2 errors"))},
      {"ErrorFileReadInALaterFetch",
       {"--fail=read:4:read-error"},
       Report(106, 6500, "READ", "a.err"),
       std::string(kListing),
       std::string(kEcho)},
      {"LastBlockFindsTheDiskFull",
       {"--fail=write:2:disk-full"},
       Report(133, 6422, "CLOSE", "a.lst"),
       "",
       std::string(kEcho)},
      {"LastBlockRefused",
       {"--fail=write:2:write-refused"},
       Report(133, 6421, "CLOSE", "a.lst"),
       "",
       std::string(kEcho)},
      {"LastBlockStoredInPart",
       {"--fail=write:2:disk-full:30"},
       Report(133, 6422, "CLOSE", "a.lst"),
       Prefix(kListing, 30),
       std::string(kEcho)},
      // A console write that fails ends the run at the record it stopped in,
      // and the listing keeps what it held when that record was shown.
      {"ConsoleFindsTheDiskFull",
       {"--fail=write:1:disk-full"},
       Report(78, 6422, "WRITE", "CON"),
       "",
       ""},
      {"ConsoleStoredInPart",
       {"--fail=write:1:write-refused:17"},
       Report(78, 6421, "WRITE", "CON"),
       "",
       Prefix(kEcho, 17)},
      {"ConsoleStopsInALaterFetch",
       {"--fail=write:1:disk-full:90"},
       Report(107, 6422, "WRITE", "CON"),
       Prefix(kListing, kListing.find("     3")),
       Prefix(kEcho, 90)},
      {"ConsoleStopSequence",
       {"--fail=write:3:disk-full"},
       Report(134, 6422, "WRITE", "CON"),
       std::string(kListing),
       Prefix(kEcho, kEcho.size() - 2)},
      // Blocks of 16 bytes: the first listing line fills block 1, the second
      // block 2, the first message line blocks 3 and 4; the echo of the
      // first fetch is written out before block 1.
      {"BlockFilledByAListingLine",
       {"--block-size=16", "--fail=write:2:disk-full"},
       Report(94, 6422, "WRITE", "a.lst"),
       "",
       std::string(kEchoOfTheFirstFetch)},
      {"BlockFilledByAMessageLine",
       {"--block-size=16", "--fail=write:4:write-refused"},
       Report(100, 6421, "WRITE", "a.lst"),
       Prefix(kListing, 32),
       std::string(kEchoOfTheFirstFetch)},
      {"BlockStoredInPart",
       {"--block-size=16", "--fail=write:3:disk-full:5"},
       Report(94, 6422, "WRITE", "a.lst"),
       Prefix(kListing, 16 + 5),
       std::string(kEchoOfTheFirstFetch)},
      // The line that fills a block exactly writes it: listing line 2 fills
      // a block of 44 bytes, the second message line one of 107, the last
      // line of all one of the listing's size.
      {"BlockFilledExactlyByAListingLine",
       {"--block-size=44", "--fail=write:2:disk-full"},
       Report(94, 6422, "WRITE", "a.lst"),
       "",
       std::string(kEchoOfTheFirstFetch)},
      {"BlockFilledExactlyByAMessageLine",
       {"--block-size=107", "--fail=write:2:disk-full"},
       Report(100, 6422, "WRITE", "a.lst"),
       "",
       Prefix(kEcho, kEcho.find(" plain"))},
      {"BlockFilledExactlyByTheLastLine",
       {"--block-size=" + std::to_string(kListing.size()), "--fail=write:2:disk-full"},
       Report(100, 6422, "WRITE", "a.lst"),
       "",
       Prefix(kEcho, kEcho.find(" 2 errors"))},
      {"NoHandleForTheFortranFile",
       {"--fail=open:1:too-many-open"},
       Report(52, 6417, "OPEN", "a.for"),
       std::nullopt,
       ""},
      {"ErrorFileRejected",
       {"--fail=open:2:invalid"},
       Report(56, 6412, "OPEN", "a.err"),
       std::nullopt,
       ""},
      {"NoHandleForTheOutputListFile",
       {"--fail=open:3:too-many-open"},
       Report(65, 6417, "OPEN", "a.lst"),
       std::nullopt,
       ""},
      // Refused at creation (root cannot be refused here for real): the run
      // ends, and an old listing is already gone.
      {"OutputListFileCreationDenied",
       {"--fail=open:3:access-denied"},
       Report(65, 6414, "OPEN", "a.lst"),
       std::nullopt,
       ""},
      {"OutputListFileCreationDeniedAfterTheOldWentAway",
       {"--fail=open:4:access-denied"},
       Report(65, 6414, "OPEN", "a.lst"),
       std::nullopt,
       "",
       true},
      {"ErrorFileRejectedOldListingStays",
       {"--fail=open:2:invalid"},
       Report(56, 6412, "OPEN", "a.err"),
       std::string(kOldListing),
       "",
       true},
      {"OldListFileRejected",
       {"--fail=open:3:invalid"},
       Report(62, 6412, "OPEN", "a.lst"),
       std::string(kOldListing),
       "",
       true},
      {"NoHandleAfterTheOldListingWentAway",
       {"--fail=open:4:too-many-open"},
       Report(65, 6417, "OPEN", "a.lst"),
       std::nullopt,
       "",
       true},
      {"OldListFileProtected",
       {"--fail=remove:1:access-denied"},
       Report(63, 6404, "CLOSE", "a.lst"),
       std::string(kOldListing),
       "",
       true},
      // Any other refusal of the deletion is ignored; the old file is then
      // still in the way of the new one.
      {"OldListFileNotRemovedOtherwise",
       {"--fail=remove:1:not-found"},
       Report(65, 6415, "OPEN", "a.lst"),
       std::string(kOldListing),
       "",
       true},
  };
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FaultInjectionTest : public ::testing::TestWithParam<Case> {};

TEST_P(FaultInjectionTest, ReportsTheFailureAndKeepsWhatWasWritten) {
  const Case& c = GetParam();
  TempDir dir;
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  if (c.old_listing) {
    dir.Write("a.lst", kOldListing);
  }

  Outcome run = RunFaulty(c.options, dir.path().string());

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.report);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(ReadFile(dir / "a.for"), kFortran);
  EXPECT_EQ(ReadFile(dir / "a.err"), kErrors);
  if (c.listing) {
    EXPECT_EQ(ReadFile(dir / "a.lst"), *c.listing);
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir / "a.lst"));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultInjectionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A name the system rejects is reported with the limit of where it was
// given: a blank field's name, taken from the argument's first 80
// characters, says 80.
TEST(FaultInjection, ARejectedNameSaysTheLimitOfWhereItWasGiven) {
  TempDir dir;
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  Outcome run = RunFaulty({"--fail=open:1:invalid"}, dir.path().string(),
                          {std::string(64, ' ') + "a.for", "a.err", "a.lst"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, RefusedName(52, "a.for", 80));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.lst"));
}

// Adds `count` lines "      X = 1" to the fortran file and their listing
// lines, numbered on from the lines already there.
void AddLines(std::string& fortran, std::string& listing, int count) {
  constexpr std::string_view kLine = "      X = 1\r\n";
  for (int i = 0; i < count; ++i) {
    fortran += kLine;
    char line[48];
    std::snprintf(line, sizeof line, "%6zu       X = 1\r\n", fortran.size() / kLine.size());
    listing += line;
  }
}

// The room set aside ahead of the list file is given back however its
// writing ends. The closing's block is the one that needs its own give-back:
// a failure of it ends the run inside the closing, after the file has left
// the open files, so nothing closes it again; without that give-back a
// 3,276,800-byte listing stayed holding 4 MiB on the disk. Blocks of 2,048
// bytes, 200 lines of 20 and no echo: write 1 is the first block, on which
// 1 MiB is set aside, write 2 the closing's.
TEST(FaultInjection, TheRoomSetAsideIsGivenBackHoweverTheListingEnds) {
  std::string fortran;
  std::string listing;
  AddLines(fortran, listing, 200);
  struct Case {
    std::string what;
    std::vector<std::string> options;
    int status;
    std::string report;
    std::size_t kept;  // bytes of the listing left in the file
  } cases[] = {
      {"complete", {}, 0, "", listing.size()},
      {"the closing's block fails",
       {"--fail=write:2:disk-full"},
       1,
       Report(133, 6422, "CLOSE", "a.lst"),
       2048},
      {"a listing line's block fails",
       {"--fail=write:1:disk-full"},
       1,
       Report(94, 6422, "WRITE", "a.lst"),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("a.for", fortran);
    dir.Write("a.err", "");
    std::vector<std::string> options = {"--block-size=2048"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Outcome run = RunFaulty(options, dir.path().string());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(ReadFile(dir / "a.lst"), listing.substr(0, c.kept));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.lst").c_str(), &st), 0);
    // What the file system gives a file of that size, and nothing of the
    // megabyte set aside.
    EXPECT_LE(static_cast<off_t>(st.st_blocks) * 512, st.st_size + off_t{64} * 1024);
  }
}

// An error file in UTF-16 (as Windows PowerShell writes one) is read in the
// same reads as its UTF-8 original, and a read that fails is reported the
// same way, at the same place, leaving the same bytes.
TEST(FaultInjection, AReadErrorInAUtf16ErrorFileIsReportedAsInItsOriginal) {
  std::string utf16 = "\xff\xfe";
  for (char c : kErrors) utf16 += std::string{c, '\0'};
  for (int read = 1; read <= 4; ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    std::vector<std::string> options = {"--fail=read:" + std::to_string(read) + ":read-error"};
    TempDir original, dir;
    for (const TempDir* d : {&original, &dir}) d->Write("a.for", kFortran);
    original.Write("a.err", kErrors);
    dir.Write("a.err", utf16);
    Outcome expected = RunFaulty(options, original.path().string());
    Outcome run = RunFaulty(options, dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected.err);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(ReadFile(dir / "a.lst"), ReadFile(original / "a.lst"));
  }
}

// The console is written before every block of the list file, so a console
// write that fails finds what the list file took in after the failed record
// still in its block: the listing is left as it was when that record was
// shown, whichever write of the run fails.
TEST(FaultInjection, AFailedConsoleWriteLeavesTheListingAsItWasWhenItsRecordWasShown) {
  std::string fortran;
  std::string listing;
  AddLines(fortran, listing, 150);
  listing += "A.FOR(150) : e1\r\n";
  AddLines(fortran, listing, 50);
  // The echo: " compiling A.FOR" and "\r\n A.FOR(150) : e1" from the first
  // fetch, before any line is listed, written out (write 1) before the first
  // of the list file's 2,048-byte blocks, which line 103 fills (write 2);
  // "\r\n done" once line 150 and its message are, written out at the
  // closing of the fortran file (write 3).
  const std::string echo = " compiling A.FOR\r\n A.FOR(150) : e1\r\n done";
  struct Case {
    int write;   // the write that fails
    int stored;  // bytes of it that reach the console
    std::string out;
    std::string report;
    std::string listing;
  } cases[] = {
      {1, 0, "", Report(78, 6422, "WRITE", "CON"), ""},
      {1, 20, echo.substr(0, 20), Report(78, 6422, "WRITE", "CON"), ""},
      {3, 0, echo.substr(0, 34), Report(107, 6422, "WRITE", "CON"),
       listing.substr(0, listing.find("   151"))},
      {3, 5, echo.substr(0, 39), Report(107, 6422, "WRITE", "CON"),
       listing.substr(0, listing.find("   151"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("write " + std::to_string(c.write) + ", " + std::to_string(c.stored) + " stored");
    TempDir dir;
    dir.Write("a.for", fortran);
    dir.Write("a.err", "compiling A.FOR\r\nA.FOR(150) : e1\r\ndone\r\n");
    Outcome run = RunFaulty({"--block-size=2048", "--fail=write:" + std::to_string(c.write) +
                                                      ":disk-full:" + std::to_string(c.stored)},
                            dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(ReadFile(dir / "a.lst"), c.listing);
  }
}

// Long runs of plain lines are shown straight from the error file's block;
// a console write that fails among them is still reported for the fetch
// that showed the record it stopped in, and the listing keeps what it held
// then. The echo of 300 lines, the message, 900 more lines and the last one
// fits in the console's block, which is written out when the fortran file
// is closed (write 1).
TEST(FaultInjection, AFailedConsoleWriteAmongRunsOfPlainLinesNamesItsFetch) {
  std::string errors;
  std::string echo;
  auto add = [&](const std::string& line) {
    errors += line + "\r\n";
    echo += (echo.empty() ? " " : "\r\n ") + line;
  };
  for (int i = 1; i <= 300; ++i) add("plain line " + std::to_string(i) + " of the first fetch");
  add("A.FOR(1) : e1");
  for (int i = 1; i <= 900; ++i) add("plain line " + std::to_string(i) + " of the second");
  add("done");
  const std::string listing = "     1       X = 1\r\nA.FOR(1) : e1\r\n";
  struct Case {
    std::size_t stored;  // bytes of the console's write that reach it
    std::string report;
    std::string listing;
  } cases[] = {
      {5000, Report(78, 6422, "WRITE", "CON"), ""},
      {echo.find(" A.FOR(1)") + 3, Report(78, 6422, "WRITE", "CON"), ""},
      {echo.find(" plain line 1 of the second") + 3, Report(107, 6422, "WRITE", "CON"), listing},
      {echo.size() - 3, Report(107, 6422, "WRITE", "CON"), listing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    dir.Write("a.for", "      X = 1\r\n      X = 1\r\n");
    dir.Write("a.err", errors);
    Outcome run =
        RunFaulty({"--fail=write:1:disk-full:" + std::to_string(c.stored)}, dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(run.out, echo.substr(0, c.stored));
    EXPECT_EQ(ReadFile(dir / "a.lst"), c.listing);
  }
}

// Without a fault the helper is zento itself: the same bytes everywhere,
// whatever the block size.
TEST(FaultInjectionHelper, WithoutAFaultListsLikeZento) {
  TempDir dir;
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  const std::string out = std::string(kEcho) + " \r\n\r\n";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--block-size=1"}}) {
    Outcome run = RunFaulty(options, dir.path().string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(ReadFile(dir / "a.lst"), kListing);
  }
  Outcome real = RunZento({"a.for", "a.err", "a.lst"}, dir.path().string());
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.out, out);
  EXPECT_EQ(ReadFile(dir / "a.lst"), kListing);
}

// The output list file on a device that is always full, without any
// injection: the real program and the real device, which stays as it was.
TEST(DevFull, ReportsTheDiskFullAndLeavesTheDevice) {
  struct stat before {};
  if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) {
    GTEST_SKIP() << "this machine has no /dev/full character device";
  }
  TempDir dir;
  dir.Write("a.for", kFortran);
  dir.Write("a.err", kErrors);
  // A short listing reaches the device when the file is closed; a long one
  // when its first block fills up.
  std::string long_fortran;
  while (long_fortran.size() < textio::kBlockSize) {
    long_fortran += "      X = X + 1   ! one line of many\r\n";
  }
  dir.Write("long.for", long_fortran);
  struct Listing {
    std::string fortran;
    std::string contents;
    std::string report;
  };
  for (const Listing& l :
       {Listing{"a.for", std::string(kFortran), Report(133, 6422, "CLOSE", "/dev/full")},
        Listing{"long.for", long_fortran, Report(94, 6422, "WRITE", "/dev/full")}}) {
    SCOPED_TRACE(l.fortran);
    Outcome run = RunZento({l.fortran, "a.err", "/dev/full"}, dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, l.report);
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(ReadFile(dir / l.fortran), l.contents);
    EXPECT_EQ(ReadFile(dir / "a.err"), kErrors);
  }
}

// Every name of the serial port opens it as COM1, and a report names it so.
TEST(SerialPort, IsReportedAsCom1WhenItCannotBeOpened) {
  for (std::string name : {"aux", "Com1", "line.lst"}) {
    TempDir dir;
    dir.Write("a.for", kFortran);
    dir.Write("a.err", kErrors);
    Outcome run =
        RunFaulty({"--fail=open:3:not-found"}, dir.path().string(), {"a.for", "a.err", name});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, Report(62, 6416, "OPEN", "COM1")) << name;
  }
}

}  // namespace
}  // namespace zento::testing
