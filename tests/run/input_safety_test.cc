// The two inputs are never changed, whatever the user's shell does with the
// standard streams, whatever another process does with the output list
// file's name meanwhile; and a run that cannot go on ends with a report,
// never with a signal or an abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/stream_cases.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

std::string Zento() {
  return ZENTO_BINARY;
}

TEST(StandardStreams, AnInputThatAStreamWritesIsRefusedBeforeAnythingHappens) {
  std::vector<StreamCase> cases = StreamCases();
  // The printer stream is descriptor 4 on this build alone.
  cases.push_back({"prn 4>>a.for", Report(62, 6413, "OPEN", "prn"), std::string(kStreamFortran)});
  cases.push_back({"PRN 4>>e.err", Report(62, 6413, "OPEN", "PRN"), std::string(kStreamFortran)});
  for (const StreamCase& c : cases) {
    StreamFixture f;
    Outcome run = RunShell(Zento() + " a.for e.err " + c.command, f.dir.path());
    ExpectRefused(f.dir, run, c);
  }
}

TEST(StandardStreams, StandardErrorOnAnInputReceivesNothingFromARunThatSucceeds) {
  StreamFixture f;
  Outcome run = RunShell(Zento() + " a.for e.err o.lst 2>>a.for >/dev/null", f.dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(f.dir / "a.for"), kStreamFortran);
  EXPECT_EQ(ReadFile(f.dir / "o.lst"), kStreamListing);
}

// A standard stream that the caller closed is no file of the run's: no
// input or list file is taken for it, a console write to it fails and is
// reported, and standard input reads as empty.
TEST(StandardStreams, ClosedOnesAreNeverTakenByTheRunsFiles) {
  const std::string kListingWithoutMessages =
      "     1       PROGRAM T\r\n     2       X = 1\r\n     3       END\r\n";
  struct Case {
    std::string command;  // after "zento"
    int status;
    std::string out;
    std::string err;
    std::string list;  // the output list file afterwards
  } cases[] = {
      {"a.for e.err o.lst >&-", 1, "", Report(78, 6421, "WRITE", "CON"), ""},
      {"con prn o.lst >&- <a.for 4<e.err", 1, "", Report(78, 6421, "WRITE", "CON"), ""},
      {"a.for e.err o.lst 2>&-", 0,
       " compiling T.FOR\r\n T.FOR(2) : error: m\r\n last" + std::string(kStopAfterOutput), "",
       std::string(kStreamListing)},
      {"a.for none.err o.lst 2>&-", 1, "", "", std::string(kStreamOldListing)},
      {"a.for con o.lst <&-", 0, std::string(kStopAlone), "", kListingWithoutMessages},
  };
  for (const Case& c : cases) {
    StreamFixture f;
    Outcome run = RunShell(Zento() + " " + c.command, f.dir.path());
    EXPECT_EQ(run.status, c.status) << c.command;
    EXPECT_EQ(run.out, c.out) << c.command;
    EXPECT_EQ(run.err, c.err) << c.command;
    EXPECT_EQ(ReadFile(f.dir / "o.lst"), c.list) << c.command;
    EXPECT_EQ(ReadFile(f.dir / "a.for"), kStreamFortran) << c.command;
    EXPECT_EQ(ReadFile(f.dir / "e.err"), kStreamErrors) << c.command;
  }
}

// A second process turns the output list file's name, a symbolic link,
// between a harmless file and the fortran file as fast as it can, while the
// program runs again and again. Every run checks and writes through one open,
// so none of them can write the fortran file.
TEST(ListFileName, SwappedWhileTheRunGoesOnNeverLeadsToAnInput) {
  StreamFixture f;
  f.dir.Write("harmless", "");
  fs::create_symlink("harmless", f.dir / "l.lst");
  std::string swaps_path = f.dir / "swaps";
  pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (chdir(f.dir.path().c_str()) != 0) _exit(1);
    for (long swaps = 1;; ++swaps) {
      const char* target = swaps % 2 == 0 ? "harmless" : "a.for";
      unlink("next");
      if (symlink(target, "next") != 0 || rename("next", "l.lst") != 0) _exit(1);
      if (swaps % 1024 == 0) {
        FILE* out = std::fopen("swaps", "w");
        if (out != nullptr) {
          std::fprintf(out, "%ld", swaps);
          std::fclose(out);
        }
      }
    }
  }
  constexpr int kRuns = 300;
  constexpr auto kTimeLimit = std::chrono::seconds(4);
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  int changed = 0;
  while (runs < kRuns && std::chrono::steady_clock::now() - start < kTimeLimit) {
    Outcome run = RunZento({"a.for", "e.err", "l.lst"}, f.dir.path());
    ++runs;
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    if (ReadFile(f.dir / "a.for") != kStreamFortran) {
      ++changed;
      f.dir.Write("a.for", kStreamFortran);
    }
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  std::string swaps = ReadFile(swaps_path);
  std::printf("%d runs, about %s swaps of the name, %d runs changed the fortran file\n", runs,
              swaps.empty() ? "0" : swaps.c_str(), changed);
  EXPECT_EQ(changed, 0);
  EXPECT_GT(runs, 0);
}

// Sanitizers and valgrind need address space of their own far beyond these
// limits.
bool UnderAMemoryChecker() {
#if defined(ZENTO_SANITIZE)
  return true;
#else
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string_view(preload).find("vgpreload") != std::string::npos;
#endif
}

TEST(Limits, TooLittleMemoryNeverAbortsTheRun) {
  if (UnderAMemoryChecker()) GTEST_SKIP() << "a memory checker needs more address space itself";
#ifdef ZENTO_EMULATED
  GTEST_SKIP() << "the limit holds qemu itself, which needs far more address space than the "
                  "program and ends by a signal when it cannot have it";
#endif
  // From limits where the program cannot even be loaded to ones where the
  // run completes. Below about 2.2 MB, the size of the run's record with
  // its blocks, the system ends the start of the program by a signal before
  // any of it runs, so the lowest limit tried lies above that.
  for (int limit : {3000, 4000, 5000, 6000, 7000, 8000, 10000, 16000}) {
    StreamFixture f;
    Outcome run = RunShell("ulimit -v " + std::to_string(limit) + "; exec " + Zento() +
                               " a.for e.err o.lst 2>err >/dev/null",
                           f.dir.path());
    std::string listing = ReadFile(f.dir / "o.lst");
    std::string err = ReadFile(f.dir / "err");
    SCOPED_TRACE("ulimit -v " + std::to_string(limit) + ": status " + std::to_string(run.status) +
                 " " + err + run.err);
    EXPECT_NE(run.status, -1) << "ended by a signal";
    if (run.status == 0) {
      EXPECT_EQ(listing, kStreamListing);
    } else if (run.status == 1) {
      EXPECT_TRUE(err.starts_with("\r\nzento(")) << "a failure report";
    } else {
      // The system could not start the program: nothing was touched.
      EXPECT_EQ(listing, kStreamOldListing);
    }
    EXPECT_EQ(ReadFile(f.dir / "a.for"), kStreamFortran);
  }
}

// A reader that has gone is a write failure too: see console_order_test.cc.

TEST(Limits, AFileSizeLimitIsADiskFullWithItsReport) {
  StreamFixture f;
  std::string fortran;
  for (int i = 0; i < 200; ++i) fortran += "      X = 1\r\n";
  f.dir.Write("a.for", fortran);
  // ulimit -f counts blocks of 1024 bytes: the last block of the listing
  // stops there.
  Outcome run =
      RunShell("ulimit -f 1; exec " + Zento() + " a.for e.err o.lst >/dev/null", f.dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(133, 6422, "CLOSE", "o.lst"));
  EXPECT_EQ(fs::file_size(f.dir / "o.lst"), 1024U);
  EXPECT_EQ(ReadFile(f.dir / "a.for"), fortran);
}

TEST(Limits, NoInodeLeftForTheNewListIsADiskFull) {
  StreamFixture f;
  std::string mount_point = f.dir / "full";
  fs::create_directory(mount_point);
  if (geteuid() != 0 ||
      mount("none", mount_point.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and a mount namespace)";
  }
  // The root directory takes one inode; fill the rest.
  for (int i = 0;; ++i) {
    int fd = open((mount_point + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) break;
    close(fd);
  }
  Outcome run = RunZento({"a.for", "e.err", "full/new.lst"}, f.dir.path());
  umount(mount_point.c_str());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Report(65, 6422, "OPEN", "full/new.lst"));
}

}  // namespace
}  // namespace zento::testing
