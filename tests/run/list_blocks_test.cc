// The output list file's blocks as a user sees them: the line that fills a
// block writes it, so that a failure of that write is reported for that line;
// and a list file that is standard output or standard error under another
// name is written in the described blocks of 1,024 bytes, standing among the
// console's records as it would there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "textio/text_file.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

// Lines whose listing lines are 64 bytes each, CR LF included.
std::string Lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 1; i <= count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "      X = %045zu\r\n", i);
    text += line;
  }
  return text;
}

TEST(ListBlocks, TheLineThatFillsTheBlockWritesIt) {
  // A block of listing lines exactly, and a file size limit of 100 bytes:
  // the block's write fails at the line that filled it, whether the run
  // would have gone on with a message line or closed the file next.
  const std::size_t lines = textio::kBlockSize / 64;
  const std::string message = "A.FOR(" + std::to_string(lines) + ") : error F1: last\r\n";
  for (const std::string& errors : {std::string(), message}) {
    SCOPED_TRACE(errors.empty() ? "no message" : "a message after the last line");
    TempDir dir;
    dir.Write("a.for", Lines(lines));
    dir.Write("a.err", errors);
    Outcome run = RunShell(
        "prlimit --fsize=100 " + std::string(ZENTO_BINARY) + " a.for a.err a.lst", dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(94, 6422, "WRITE", "a.lst"));
    std::string listing = ReadFile(dir / "a.lst");
    EXPECT_EQ(listing.size(), 100U);
    EXPECT_EQ(listing.substr(0, 64), "     1       X = " + std::string(44, '0') + "1\r\n");
  }
}

// The room set aside ahead of a growing list file is given back at its
// closing: the disk holds no more of it than the listing needs.
TEST(ListBlocks, NoRoomIsLeftSetAsidePastTheListing) {
  TempDir dir;
  dir.Write("a.for", Lines(3 * textio::kBlockSize / 64 + 7));
  dir.Write("a.err", "");
  Outcome run = RunZento({"a.for", "a.err", "a.lst"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a.lst").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(3 * textio::kBlockSize + std::size_t{7} * 64));
  // What the file system gives a file of that size, in 4 KiB pieces and a
  // few of its own, and nothing of the megabytes set aside.
  EXPECT_LE(static_cast<off_t>(st.st_blocks) * 512, st.st_size + off_t{64} * 1024);
}

// Sixty listing lines of 20 bytes and messages for lines 30 and 55.
struct Fixture {
  Fixture() {
    std::string fortran;
    for (int i = 1; i <= 60; ++i) fortran += "      X = 1\r\n";
    dir.Write("a.for", fortran);
    dir.Write("a.err", "A.FOR(30) : e1\r\nA.FOR(55) : e2\r\n2 errors\r\n");
    dir.Write("bad.err", "A.FOR(55) : e1\r\nA.FOR(5X) : bad\r\n");
  }
  // The listing of lines 1 to `last`, with the message after line 30 and
  // the one after line 55 when they are listed.
  static std::string Listing(int last, std::string_view at30, std::string_view at55) {
    std::string listing;
    for (int i = 1; i <= last; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "%6d       X = 1\r\n", i);
      listing += line;
      if (i == 30 && !at30.empty()) listing += std::string(at30) + "\r\n";
      if (i == 55) listing += std::string(at55) + "\r\n";
    }
    return listing;
  }
  TempDir dir;
};

TEST(ListBlocks, AListFileThatIsStandardOutputStandsAmongTheEchoInDescribedBlocks) {
  if (!fs::exists("/dev/stdout")) GTEST_SKIP() << "this machine has no /dev/stdout";
  Fixture f;
  fs::create_symlink("/dev/stdout", f.dir / "o.lst");
  Outcome run = RunShell(std::string(ZENTO_BINARY) + " a.for a.err o.lst | cat", f.dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // The first block is full at line 51, after the echo of the second
  // message; the rest comes at the closing, after the last echo.
  std::string listing = Fixture::Listing(60, "A.FOR(30) : e1", "A.FOR(55) : e2");
  EXPECT_EQ(run.out, " A.FOR(30) : e1\r\n A.FOR(55) : e2" + listing.substr(0, 1024) +
                         "\r\n 2 errors" + listing.substr(1024) + std::string(kStopAfterOutput));
  EXPECT_TRUE(fs::is_symlink(f.dir / "o.lst"));
}

TEST(ListBlocks, AListFileThatIsStandardErrorStandsAmongTheReportsInDescribedBlocks) {
  if (!fs::exists("/dev/stderr")) GTEST_SKIP() << "this machine has no /dev/stderr";
  Fixture f;
  fs::create_symlink("/dev/stderr", f.dir / "o.lst");
  Outcome run = RunShell(std::string(ZENTO_BINARY) + " a.for bad.err o.lst 2>&1 >/dev/null | cat",
                         f.dir.path());
  // The first block is written at line 52; the report of the second
  // message's number comes before the rest.
  std::string listing = Fixture::Listing(55, "", "A.FOR(55) : e1");
  EXPECT_EQ(run.out,
            listing.substr(0, 1024) + Report(113, 6101, "READ", "internal") + listing.substr(1024));
}

}  // namespace
}  // namespace zento::testing
