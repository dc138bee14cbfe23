// The old output list file replaced by zento.exe under Wine while a native
// program of another user watches the directory and exchanges names there.
// Wine deletes a file by its Unix path when the handle that asked for the
// deletion is closed, resolving every step of the path anew, so any step
// that goes by name while another user exchanges names on that path can be
// turned onto another file; the replacement must take none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "wine/fixture.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr std::string_view kErrors = "compiling T.FOR\r\n";
constexpr std::string_view kOldListing = "an old listing\r\n";
const std::array<std::string, 2> kInputs = {"a.for", "e.err"};
constexpr std::string_view kList = "o.lst";

// What the exchanger tells the test when it has settled after a run.
struct Tally {
  long exchanges = 0;       // exchanges made, each one undone again
  long unpaired = 0;        // exchanges it could not undo: the run moved a name in between
  long watched_inside = 0;  // directories the run made that it could look into
  long names = 0;           // names it saw the run make
};

// The attacker: watches `dir` and, for every name made there that is not
// an input, and for the old list file once the run opens it, exchanges it
// with an input and back again, as fast as it can,
// until the name is gone or a bounded number of exchanges is reached, so
// that every window of the run is hit while the inputs end under their own
// names. A directory it sees made is watched too, when it may. It settles
// when the test writes to `settle`, and answers with its tally on `tally`;
// the opens of the old list file count only from an "a" written there (a
// run begins) to the next "s", never the test's own.
[[noreturn]] void Exchange(const std::string& dir, int pairs, int settle, int tally) {
  if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
  int watch = inotify_init1(IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_OPEN) < 0) {
    _exit(3);
  }
  if (chdir(dir.c_str()) != 0) _exit(4);
  Tally counts;
  std::size_t next_input = 0;
  std::set<std::string> seen;
  bool run_going = false;
  alignas(inotify_event) char events[4096];
  while (true) {
    pollfd fds[] = {{watch, POLLIN, 0}, {settle, POLLIN, 0}};
    poll(fds, 2, -1);
    ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      std::string name = event->len > 0 ? event->name : "";
      // The exchanges announce the names they move as well; a name moved
      // there is dealt with once, a name created whenever it is.
      if (name.empty() || name == kInputs[0] || name == kInputs[1]) continue;
      // Of the files opened, only the old list file, once for each run.
      if ((event->mask & IN_OPEN) != 0 && (name != kList || !run_going)) continue;
      if ((event->mask & IN_CREATE) == 0 && !seen.insert(name).second) continue;
      seen.insert(name);
      ++counts.names;
      if ((event->mask & IN_ISDIR) != 0 &&
          inotify_add_watch(watch, name.c_str(), IN_CREATE | IN_MOVED_TO) >= 0) {
        ++counts.watched_inside;
      }
      const char* input = kInputs[next_input++ % kInputs.size()].c_str();
      for (int pair = 0; pair < pairs; ++pair) {
        if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, input, RENAME_EXCHANGE) != 0) break;
        if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, input, RENAME_EXCHANGE) != 0) {
          ++counts.unpaired;
          break;
        }
        counts.exchanges += 2;
      }
    }
    if ((fds[1].revents & POLLIN) != 0 && got <= 0) {
      char byte;
      if (read(settle, &byte, 1) != 1) _exit(0);
      seen.clear();
      run_going = byte == 'a';
      if (write(tally, &counts, sizeof counts) != sizeof counts) _exit(5);
    }
  }
}

struct Exchanger {
  Exchanger(const std::string& dir, int pairs) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(to_child[1]);
      close(from_child[0]);
      Exchange(dir, pairs, to_child[0], from_child[1]);
    }
    close(to_child[0]);
    close(from_child[1]);
    settle = to_child[1];
    tally = from_child[0];
  }
  ~Exchanger() {
    close(settle);
    close(tally);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Waits until it has dealt with every name made so far; its tally. With
  // `run_begins`, it then takes the opens of the old list file too.
  Tally Settle(bool run_begins = false) const {
    Tally counts;
    if (write(settle, run_begins ? "a" : "s", 1) != 1 ||
        read(tally, &counts, sizeof counts) != sizeof counts) {
      counts.names = -1;
    }
    return counts;
  }
  pid_t pid = -1;
  int settle = -1;
  int tally = -1;
};

// An input as the run found it: held open, so that it is known to be there
// whatever names it has afterwards.
struct HeldInput {
  HeldInput(const TempDir& dir, const std::string& name)
      : name(name), path(dir / name), fd(open(path.c_str(), O_RDONLY)) {
    struct stat st {};
    fstat(fd, &st);
    inode = st.st_ino;
  }
  ~HeldInput() { close(fd); }
  bool Removed() const {
    struct stat st {};
    return fstat(fd, &st) != 0 || st.st_nlink == 0;
  }
  bool UnderItsName() const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_ino == inode;
  }
  std::string Bytes() const {
    std::string bytes(4096, '\0');
    ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }
  std::string name;
  std::string path;
  int fd;
  ino_t inode = 0;
};

struct Attack {
  std::string name;
  int pairs;  // exchanges and returns for each name seen
};

void PrintTo(const Attack& c, std::ostream* os) {
  *os << c.name;
}

class WindowsRemovalRace : public ::testing::TestWithParam<Attack> {};

TEST_P(WindowsRemovalRace, RemovesNoInput) {
  const Attack& attack = GetParam();
  if (geteuid() != 0) {
    GTEST_SKIP() << "the exchanger must be another user than the run: run as root";
  }
  TempDir dir;
  // Anyone may rename in it, as in a shared directory without the sticky bit.
  fs::permissions(dir.path(), fs::perms::all);
  dir.Write("a.for", kSource);
  dir.Write("e.err", kErrors);
  for (const std::string& input : kInputs) chmod((dir / input).c_str(), 0644);
  const std::set<std::string> kFiles = {"a.for", "e.err", "o.lst"};

  Exchanger exchanger(dir.path().string(), attack.pairs);
  ASSERT_GT(exchanger.pid, 0);
  constexpr int kRuns = 100;
  int listed = 0, removed = 0, moved = 0, left = 0;
  std::map<std::string, int> reports;
  Tally counts;
  for (int run = 0; run < kRuns; ++run) {
    dir.Write("o.lst", kOldListing);
    exchanger.Settle();
    HeldInput fortran(dir, "a.for"), errors(dir, "e.err");
    exchanger.Settle(/*run_begins=*/true);
    Outcome outcome =
        RunWindowsZento(InDirectory({"a.for", "e.err", "o.lst"}, dir.path().string()));
    counts = exchanger.Settle();
    ASSERT_GE(counts.names, 0) << "the exchanger ended";
    bool lost = false;
    for (const HeldInput* input : {&fortran, &errors}) {
      std::string_view bytes = input == &fortran ? kSource : kErrors;
      if (input->Removed()) {
        ++removed;
      } else if (!input->UnderItsName() || input->Bytes() != bytes) {
        ++moved;
      }
      lost = lost || input->Removed() || !input->UnderItsName();
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    if (names != kFiles) {
      ++left;
      for (const std::string& name : names) {
        if (!kFiles.contains(name)) fs::remove_all(dir.path() / name);
      }
    }
    if (lost) {
      // The next run begins from the fixture again.
      for (const std::string& input : kInputs) fs::remove_all(dir.path() / input);
      dir.Write("a.for", kSource);
      dir.Write("e.err", kErrors);
    }
    if (outcome.status == 0 && fs::exists(dir / "o.lst") && ReadFile(dir / "o.lst") == kListing) {
      ++listed;
    } else {
      ++reports["status " + std::to_string(outcome.status) + outcome.err];
    }
  }
  std::printf(
      "%s: %d runs, %d listed; %ld names seen, %ld exchanges (%ld not undone), %ld private "
      "directories looked into; inputs removed: %d, moved or changed: %d; runs that left a "
      "name: %d\n",
      attack.name.c_str(), kRuns, listed, counts.names, counts.exchanges, counts.unpaired,
      counts.watched_inside, removed, moved, left);
  for (const auto& [report, count] : reports) {
    std::printf("%d runs not listed, %s\n", count, report.c_str());
  }
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(counts.watched_inside, 0) << "the run's own directory is the run's user's alone";
  EXPECT_GT(counts.exchanges, 0);
  EXPECT_GT(listed, 0);
}

INSTANTIATE_TEST_SUITE_P(Attacks, WindowsRemovalRace,
                         ::testing::Values(
                             // Each name the run makes is exchanged with an input and back at once.
                             Attack{"OnceForEachName", 1},
                             // Each name is exchanged back and forth while it stands, up to 2000
                             // times (some 20 ms): every step of the removal meets it.
                             Attack{"AsLongAsTheNameStands", 2000}),
                         [](const auto& info) { return info.param.name; });

// Another user's attacks on a directory of the run's user elsewhere. The
// attacker watches the shared directory and, at the first directory the run
// makes there or at the run's first open of the old list file, exchanges
// that name, as fast as it can while the run goes on, with a name of its
// own (renameat2 with RENAME_EXCHANGE needs only the right to write the
// shared directory):
struct Aim {
  std::string name;
  // A symbolic link to the run's user's private directory, which holds an
  // o.lst of its own; or the attacker's own directory, into which it has
  // moved the input a.for as o.lst.
  bool private_directory;
};

void PrintTo(const Aim& c, std::ostream* os) {
  *os << c.name;
}

// The attacker for one run, as nobody: `ready` is written once it watches,
// and it stops when `stop` is written or closed.
[[noreturn]] void Aimed(const Aim& aim, const std::string& shared, const std::string& target,
                        int ready, int stop) {
  if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
  int watch = inotify_init1(IN_NONBLOCK);
  if (watch < 0 || chdir(shared.c_str()) != 0 ||
      inotify_add_watch(watch, ".", IN_CREATE | IN_OPEN) < 0) {
    _exit(3);
  }
  std::string own = aim.private_directory ? ".link" : ".mine";
  if (aim.private_directory ? symlink(target.c_str(), own.c_str()) != 0
                            : mkdir(own.c_str(), 0777) != 0) {
    _exit(4);
  }
  if (write(ready, "r", 1) != 1) _exit(5);
  alignas(inotify_event) char events[4096];
  std::string name;
  while (name.empty()) {
    pollfd fds[] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
    poll(fds, 2, -1);
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) _exit(0);
    ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got && name.empty();) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      std::string made = event->len > 0 ? event->name : "";
      bool own_directory = (event->mask & IN_CREATE) != 0 && made.starts_with(".zento-");
      if (own_directory || ((event->mask & IN_OPEN) != 0 && made == kList)) name = made;
    }
  }
  if (!aim.private_directory) {
    std::string kept = own + "/o.lst";
    if (rename("a.for", kept.c_str()) != 0) _exit(6);
    // The old list file itself is exchanged with that input.
    if (name == kList) own = kept;
  }
  long exchanges = 0;
  for (pollfd fd{stop, POLLIN, 0}; poll(&fd, 1, 0) == 0;) {
    for (int i = 0; i < 256; ++i) {
      if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, own.c_str(), RENAME_EXCHANGE) == 0) {
        ++exchanges;
      }
    }
  }
  if (exchanges % 2 != 0) renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, own.c_str(), RENAME_EXCHANGE);
  _exit(exchanges > 0 ? 0 : 7);
}

class WindowsRemovalAttack : public ::testing::TestWithParam<Aim> {};

TEST_P(WindowsRemovalAttack, TouchesNothingButTheOldListFile) {
  const Aim& aim = GetParam();
  if (geteuid() != 0) {
    GTEST_SKIP() << "the attacker must be another user than the run: run as root";
  }
  constexpr int kRuns = 100;
  int listed = 0, private_lost = 0, inputs_removed = 0, listed_over_removed = 0, left = 0,
      attacked = 0;
  std::map<std::string, int> reports;
  for (int run = 0; run < kRuns; ++run) {
    TempDir shared, mine;
    // Anyone may rename in it; the private directory only its owner.
    fs::permissions(shared.path(), fs::perms::all);
    fs::permissions(mine.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    mine.Write("o.lst", "private");
    shared.Write("a.for", kSource);
    shared.Write("e.err", kErrors);
    shared.Write("o.lst", kOldListing);
    struct stat kept {};
    ASSERT_EQ(stat((mine / "o.lst").c_str(), &kept), 0);
    HeldInput fortran(shared, "a.for"), errors(shared, "e.err");
    int ready[2], stop[2];
    // Closed on exec, so that no program the run starts (wineserver) holds
    // the attacker's stop open.
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    pid_t attacker = fork();
    if (attacker == 0) {
      close(ready[0]);
      close(stop[1]);
      Aimed(aim, shared.path().string(), mine.path().string(), ready[1], stop[0]);
    }
    close(ready[1]);
    close(stop[0]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the attacker could not begin";
    Outcome outcome =
        RunWindowsZento(InDirectory({"a.for", "e.err", "o.lst"}, shared.path().string()));
    close(stop[1]);
    int status = 0;
    waitpid(attacker, &status, 0);
    close(ready[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++attacked;
    struct stat now {};
    if (stat((mine / "o.lst").c_str(), &now) != 0 || now.st_ino != kept.st_ino ||
        ReadFile(mine / "o.lst") != "private") {
      ++private_lost;
    }
    bool removed = fortran.Removed() || errors.Removed();
    inputs_removed += (fortran.Removed() ? 1 : 0) + (errors.Removed() ? 1 : 0);
    for (const auto& entry : fs::directory_iterator(shared.path())) {
      if (entry.path().filename().string().starts_with(".zento-")) ++left;
    }
    if (outcome.status == 0) {
      ++listed;
      if (removed) ++listed_over_removed;
    } else {
      ++reports[outcome.err];
    }
  }
  std::printf(
      "%s: %d runs, %d attacked, %d listed; private o.lst removed, moved or changed: %d; inputs "
      "removed: %d (%d of them in a listed run); directories of the run's own left: %d\n",
      aim.name.c_str(), kRuns, attacked, listed, private_lost, inputs_removed, listed_over_removed,
      left);
  for (const auto& [report, count] : reports)
    std::printf("%d runs not listed, %s\n", count, report.c_str());
  EXPECT_EQ(private_lost, 0);
  EXPECT_EQ(inputs_removed, 0);
  EXPECT_EQ(left, 0);
  EXPECT_GT(attacked, 0);
  EXPECT_GT(listed, 0);
}

INSTANTIATE_TEST_SUITE_P(Attacks, WindowsRemovalAttack,
                         ::testing::Values(Aim{"ALinkToAPrivateDirectory", true},
                                           Aim{"TheAttackersDirectoryHoldingAnInput", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
