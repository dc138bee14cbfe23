// The old output list file is removed only after the file itself has been
// checked, never by a name that another program may have pointed at an
// input in between.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "faulty/faulty_run.h"
#include "run/removal_cases.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

using Fixture = RemovalFixture;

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

// Writes a file into `dir` and gives back its path.
std::string WriteFileIn(const std::string& dir, const std::string& name, std::string_view bytes) {
  std::string path = dir + "/" + name;
  WriteFile(path, bytes);
  return path;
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

// The watcher of one run's directory: told the directory's name on
// `orders`, it watches it with inotify, says so on `ready`, and then
// exchanges every name made or moved to there, but those its own exchanges
// moved an input to, with an input, as fast as it can.
[[noreturn]] void Watch(int orders, int ready, Shared* shared) {
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) _exit(1);
  const std::string inputs[] = {"a.for", "a.err"};
  int at = -1;
  int watched = -1;
  std::map<std::string, int> own;
  unsigned n = 0;
  alignas(inotify_event) char events[4096];
  while (true) {
    pollfd wait[] = {{orders, POLLIN, 0}, {watch, POLLIN, 0}};
    if (poll(wait, 2, -1) < 0) continue;
    if (wait[0].revents != 0) {
      std::array<char, PATH_MAX> dir{};
      ssize_t got = read(orders, dir.data(), dir.size() - 1);
      if (got <= 0) _exit(0);
      if (watched >= 0) inotify_rm_watch(watch, watched);
      if (at >= 0) close(at);
      at = open(dir.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      watched = inotify_add_watch(watch, dir.data(), IN_CREATE | IN_MOVED_TO);
      own.clear();
      if (at < 0 || watched < 0 || write(ready, "r", 1) != 1) _exit(1);
    }
    if (wait[1].revents == 0) continue;
    ssize_t got = read(watch, events, sizeof events);
    for (char* p = events; got > 0 && p < events + got;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + event->len;
      if (event->wd != watched || event->len == 0) continue;
      std::string name = event->name;
      if (name == inputs[0] || name == inputs[1]) continue;
      if ((event->mask & IN_MOVED_TO) && own[name] > 0) {
        --own[name];
        continue;
      }
      if (renameat2(at, name.c_str(), at, inputs[n++ % 2].c_str(), RENAME_EXCHANGE) == 0) {
        ++own[name];
        shared->exchanges.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
}

// Another user watches a directory that everyone may write (as shared
// directories without the sticky bit are) and exchanges every name the run
// makes there with an input: the run's own directory, the new output list
// file, a name put back. Whatever a run then fails or lists, every input
// must still be there, unchanged, under some name. Run by root, the watcher
// runs as the user nobody; run by anyone else, as that user, which does no
// more than another user could: it too watches only the directory itself.
TEST(Removal, AWatcherExchangingEveryNameTheRunMakesRemovesNoInput) {
  TempDir top;
  // The watcher may reach the runs' directories.
  ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* shared = new (memory) Shared;
  int orders[2];
  int ready[2];
  ASSERT_EQ(pipe(orders), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t watcher = fork();
  ASSERT_GE(watcher, 0);
  if (watcher == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(1);
    }
    close(orders[1]);
    close(ready[0]);
    Watch(orders[0], ready[1], shared);
  }
  close(orders[0]);
  close(ready[1]);
  constexpr int kRuns = 400;
  constexpr auto kTimeLimit = std::chrono::seconds(4);
  const std::map<std::string, std::string> inputs = {{"a.for", std::string(kFortran)},
                                                     {"a.err", std::string(kErrors)}};
  const std::string idle = top / "idle";
  ASSERT_EQ(mkdir(idle.c_str(), 0777), 0);
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  int failed = 0;
  int removed = 0;
  int changed = 0;
  std::map<std::string, int> reports;  // the first lines of the failed runs' reports
  while (runs < kRuns && std::chrono::steady_clock::now() - start < kTimeLimit) {
    // A directory of the round's own, filled before it is watched.
    std::string dir = top / ("run" + std::to_string(runs));
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::map<ino_t, std::string> expected;
    for (const auto& [name, bytes] : inputs) {
      struct stat st {};
      ASSERT_EQ(stat(WriteFileIn(dir, name, bytes).c_str(), &st), 0);
      expected[st.st_ino] = bytes;
    }
    WriteFileIn(dir, "a.lst", kOldListing);
    char byte;
    ASSERT_EQ(write(orders[1], dir.c_str(), dir.size()), static_cast<ssize_t>(dir.size()));
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the watcher could not watch " << dir;
    Outcome run = RunZento({"a.for", "a.err", "a.lst"}, dir);
    ++runs;
    if (run.status != 0) {
      ++failed;
      ++reports[run.err.substr(2, run.err.find('\r', 2) - 2)];
    }
    // The watcher may still be taking in what the run made: it is sent to an
    // empty directory before this one is looked through and removed.
    ASSERT_EQ(write(orders[1], idle.c_str(), idle.size()), static_cast<ssize_t>(idle.size()));
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the watcher could not leave " << dir;
    // Every input, found by its identity anywhere in the directory.
    std::map<ino_t, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      struct stat st {};
      if (lstat(entry.path().c_str(), &st) == 0 && expected.contains(st.st_ino)) {
        found[st.st_ino] = ReadFile(entry.path());
      }
    }
    for (const auto& [inode, bytes] : expected) {
      if (!found.contains(inode)) {
        ++removed;
      } else if (found[inode] != bytes) {
        ++changed;
      }
    }
    fs::remove_all(dir);
  }
  close(orders[1]);
  kill(watcher, SIGKILL);
  waitpid(watcher, nullptr, 0);
  long exchanges = shared->exchanges.load();
  munmap(memory, sizeof(Shared));
  std::printf("%d runs (%d failed), %ld exchanges, %d inputs removed, %d changed\n", runs, failed,
              exchanges, removed, changed);
  for (const auto& [report, count] : reports) std::printf("  %4d %s\n", count, report.c_str());
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_GT(runs, 0);
  EXPECT_GT(exchanges, 0);
}

}  // namespace
}  // namespace zento::testing
