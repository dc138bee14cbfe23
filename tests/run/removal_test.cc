// The old output list file is removed only after the file itself has been
// checked, never by a name that another program may have pointed at an
// input in between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "faulty/faulty_run.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFortran = "      PROGRAM T\r\n      END\r\n";
constexpr std::string_view kErrors = "compiling T.FOR\r\n";
constexpr std::string_view kOldListing = "an old listing\r\n";

struct Fixture {
  Fixture() {
    dir.Write("a.for", kFortran);
    dir.Write("a.err", kErrors);
    dir.Write("a.lst", kOldListing);
  }
  TempDir dir;
};

// The names are exchanged just before the removal, as another program could
// exchange them at that moment: what is then under the list file's name is
// an input, which stays, and the run fails as if that input had been named.
TEST(Removal, AnInputExchangedWithTheNameJustBeforeStaysUnderItsName) {
  for (std::string input : {"a.for", "a.err"}) {
    SCOPED_TRACE(input);
    Fixture f;
    Outcome run = RunFaulty({"--exchange=" + input}, f.dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(62, 6413, "OPEN", "a.lst"));
    EXPECT_EQ(ReadFile(f.dir / "a.for"), kFortran);
    EXPECT_EQ(ReadFile(f.dir / "a.err"), kErrors);
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), kOldListing);
    // Nothing is left under a name of the run's own.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), fs::directory_iterator()), 3);
  }
}

// A file's bytes, or nothing when there is no file of that name.
std::string ReadIfThere(const fs::path& path) {
  return fs::exists(path) ? ReadFile(path) : std::string();
}

// What the swapper shares with the test: how many exchanges it made.
struct Shared {
  std::atomic<long> exchanges{0};
};

// An old output list file that can be read as either input, and tells by
// the listing or the echo that it was.
constexpr std::string_view kOldReadable = "      PROGRAM L\r\n";

// A second process exchanges an input's name with the output list file's
// (renameat2 with RENAME_EXCHANGE) as fast as it can, while the program runs
// again and again on fresh files. Whatever file the run opened as that input
// (the listing or the echo shows which) must still be there afterwards,
// under one of the two names; a run that could not tell an input from the
// old file would remove it now and then.
TEST(Removal, AnInputExchangedWithTheNameWhileRunsGoOnIsNeverRemoved) {
  for (std::string input : {"a.for", "a.err"}) {
    SCOPED_TRACE(input);
    const std::string bytes(input == "a.for" ? kFortran : kErrors);
    Fixture f;
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared;
    pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      if (chdir(f.dir.path().c_str()) != 0) _exit(1);
      while (true) {
        if (renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, "a.lst", RENAME_EXCHANGE) == 0) {
          shared->exchanges.fetch_add(1, std::memory_order_relaxed);
        }
      }
    }
    constexpr int kRuns = 300;
    constexpr auto kTimeLimit = std::chrono::seconds(3);
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    int removed = 0;
    int refused = 0;
    while (runs < kRuns && std::chrono::steady_clock::now() - start < kTimeLimit) {
      kill(swapper, SIGSTOP);
      waitpid(swapper, nullptr, WUNTRACED);
      f.dir.Write(input, bytes);
      f.dir.Write("a.lst", kOldReadable);
      kill(swapper, SIGCONT);
      Outcome run = RunZento({"a.for", "a.err", "a.lst"}, f.dir.path());
      ++runs;
      kill(swapper, SIGSTOP);
      waitpid(swapper, nullptr, WUNTRACED);
      std::string under_input = ReadIfThere(f.dir / input);
      std::string under_list = ReadIfThere(f.dir / "a.lst");
      auto kept = [&](std::string_view file) { return under_input == file || under_list == file; };
      if (run.status == 0) {
        // What the run read as the input, by what it wrote or showed.
        std::string listing = under_input.starts_with("     1") ? under_input : under_list;
        bool read_old =
            (input == "a.for" ? listing : run.out).find("PROGRAM L") != std::string::npos;
        if (!kept(read_old ? kOldReadable : bytes)) ++removed;
      } else {
        EXPECT_EQ(run.err, Report(62, 6413, "OPEN", "a.lst"));
        ++refused;
        if (!kept(bytes) || !kept(kOldReadable)) ++removed;
      }
      kill(swapper, SIGCONT);
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    long exchanges = shared->exchanges.load();
    munmap(memory, sizeof(Shared));
    std::printf("%s: %d runs (%d refused), %ld exchanges, %d runs removed the input\n",
                input.c_str(), runs, refused, exchanges, removed);
    EXPECT_EQ(removed, 0);
    EXPECT_GT(runs, 0);
    EXPECT_GT(exchanges, 0);
  }
}

}  // namespace
}  // namespace zento::testing
