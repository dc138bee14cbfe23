// The removal of the old output list file, step by step: each step of it
// failing, a file system that refuses every rename flag, a name taken while
// the old file is away from it, and every signal arriving at that moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "faulty/faulty_run.h"
#include "platform/posix_removal.h"
#include "run/removal_cases.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

using Fixture = RemovalFixture;
using Names = std::vector<std::string>;
const Names kThree = {"a.err", "a.for", "a.lst"};

// A directory of the parent directory's owner, put in place of the run's
// own as that owner could, is taken only where the file system keeps no
// owners and shows every file as the parent's; elsewhere it is another
// user's, and no name will do; a directory of a third user never is. Run by
// root, the parent is nobody's.
TEST(RemovalSteps, TheParentsOwnerIsTakenOnlyWhereTheFileSystemKeepsNoOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "the parent directory must be another user's: needs root";
  struct Case {
    Names options;
    std::string report;
  };
  const Case cases[] = {
      {{"--replace-made-directory"}, Report(63, 6421, "CLOSE", "a.lst")},
      {{"--replace-made-directory", "--no-owners"}, ""},
      {{"--replace-made-directory=65533", "--no-owners"}, Report(63, 6421, "CLOSE", "a.lst")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    Fixture f;
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(f.dir.path().c_str(), kNobody, kNobody), 0);
    Outcome run = RunFaulty(c.options, f.dir.path());
    EXPECT_EQ(run.status, c.report.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(f.Names(), kThree);
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), c.report.empty() ? kNewListing : kOldListing);
  }
}

// Each step of the removal failing each time it is taken, with the report it
// gives and what it leaves. Before the file is moved, nothing has changed;
// after, a refused file is back under its name. A file whose identity cannot
// be read may be an input, and is refused like one; a directory that is not
// the one the run made is never used.
TEST(RemovalSteps, EachStepFailingGivesTheReportOfWhatFailed) {
  struct Case {
    std::string step;
    std::string error;
    std::string report;  // empty: the run lists
    Names left;
  };
  // Without the rename that never replaces, put back by a second name, the
  // first of which cannot be unlinked either.
  const Names kPutBack =
      kLinuxCalls ? kThree : Names{".zento-*", ".zento-*/a.lst", "a.err", "a.for", "a.lst"};
  const std::string in_use = Report(62, 6413, "OPEN", "a.lst");
  const std::string refused = Report(63, 6421, "CLOSE", "a.lst");
  const std::string protect = Report(63, 6404, "CLOSE", "a.lst");
  const std::string full = Report(63, 6422, "CLOSE", "a.lst");
  const Case cases[] = {
      {"look", "EIO", in_use, kThree},
      {"look", "EINVAL", in_use, kThree},
      {"look", "EEXIST", in_use, kThree},
      // Every name the run tries is taken; a name taken once is given up
      // for another.
      {"make-directory", "EEXIST", refused, kThree},
      {"make-directory", "EEXIST:1", "", kThree},
      {"make-directory", "EINVAL", refused, kThree},
      {"make-directory", "EIO", refused, kThree},
      {"make-directory", "EACCES", protect, kThree},
      {"make-directory", "ENOSPC", full, kThree},
      // Its name stands for something else now: a file, not its directory;
      // or for nothing, taken away before it was opened. Another name is
      // tried each time, and when none will do the removal could not be
      // done, never "exists already" when the new file is created.
      {"open-directory", "ENOTDIR", refused, kThree},
      {"open-directory", "ENOENT", refused, kThree},
      {"open-directory", "EIO", refused, kThree},
      {"open-directory", "EEXIST", refused, kThree},
      {"check-directory", "EIO", refused, kThree},
      {"check-directory", "EINVAL", refused, kThree},
      {"check-directory", "EEXIST", refused, kThree},
      // A directory whose flags cannot be read is taken as it comes.
      {"directory-flags", "ENOTTY", "", kThree},
      {"directory-flags", "EACCES", "", kThree},
      {"move-in", "EINVAL", refused, kThree},
      {"move-in", "EEXIST", refused, kThree},
      {"move-in", "EIO", refused, kThree},
      // A sticky directory and another user's file.
      {"move-in", "EPERM", protect, kThree},
      {"check", "EIO", in_use, kThree},
      {"check", "EINVAL", in_use, kThree},
      {"check", "EEXIST", in_use, kThree},
      {"unlink", "EINVAL", refused, kPutBack},
      {"unlink", "EEXIST", refused, kPutBack},
      {"unlink", "EIO", refused, kPutBack},
      {"unlink", "EACCES", protect, kPutBack},
      // Only a refused file is put back: these steps are not taken.
      {"move-back", "EIO", "", kThree},
      {"link-back", "EIO", "", kThree},
      // The old file is gone; its empty directory stays, nothing else.
      {"remove-directory", "EIO", "", {".zento-*", "a.err", "a.for", "a.lst"}},
      {"remove-directory", "EINVAL", "", {".zento-*", "a.err", "a.for", "a.lst"}},
      {"remove-directory", "EEXIST", "", {".zento-*", "a.err", "a.for", "a.lst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step + " " + c.error);
    Fixture f;
    Outcome run = RunFaulty({"--fail-step=" + c.step + ":" + c.error}, f.dir.path());
    EXPECT_EQ(run.status, c.report.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(f.Names(), c.left);
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), c.report.empty() ? kNewListing : kOldListing);
    EXPECT_EQ(ReadFile(f.dir / "a.for"), kFortran);
    EXPECT_EQ(ReadFile(f.dir / "a.err"), kErrors);
  }
}

// On a file system that refuses every rename flag (NFS, 9p, FUSE mounts)
// the old file is replaced, run after run, and a refused one goes back by a
// second name, the first then unlinked; where the file system has no second
// names either (vfat through FUSE) it stays in the run's directory, and the
// report says where.
TEST(RemovalSteps, WithoutRenameFlagsTheOldFileIsReplacedOrPutBack) {
  Fixture f;
  for (int i = 0; i < 3; ++i) {
    Outcome run = RunFaulty({"--no-rename-flags"}, f.dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), kNewListing);
    EXPECT_EQ(f.Names(), kThree);
  }

  f.dir.Write("a.lst", kOldListing);
  Outcome linked = RunFaulty({"--no-rename-flags", "--fail-step=check:EIO"}, f.dir.path());
  EXPECT_EQ(linked.err, Report(62, 6413, "OPEN", "a.lst"));
  EXPECT_EQ(ReadFile(f.dir / "a.lst"), kOldListing);
  EXPECT_EQ(f.Names(), kThree);

  Outcome stuck = RunFaulty(
      {"--no-rename-flags", "--fail-step=check:EIO", "--fail-step=link-back:EPERM"}, f.dir.path());
  std::string own = f.OwnDirectory();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(stuck.status, 1);
  EXPECT_EQ(stuck.err, Report(62, 6413, "OPEN", own + "/a.lst"));
  EXPECT_EQ(ReadFile(f.dir / (own + "/a.lst")), kOldListing);
  EXPECT_EQ(f.Names(), (Names{".zento-*", ".zento-*/a.lst", "a.err", "a.for"}));
}

// A directory of the run's that holds a file of the old file's name before
// the old file is moved in, as another program of the run's user could
// make, is given up for another, and that file is left as it is: the old
// file never replaces anything.
TEST(RemovalSteps, ADirectoryHoldingTheOldFilesNameIsGivenUp) {
  Fixture f;
  Outcome run = RunFaulty({"--name-in-made-directory=a.lst"}, f.dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(f.dir / "a.lst"), kNewListing);
  EXPECT_EQ(f.Names(), (Names{".zento-*", ".zento-*/a.lst", "a.err", "a.for", "a.lst"}));
  EXPECT_EQ(ReadFile(f.dir / (f.OwnDirectory() + "/a.lst")), "");
}

// A file that took the old file's name while it was away is never replaced
// by putting the old one back: the old one stays where it is, and the report
// names that place.
TEST(RemovalSteps, ANameTakenMeanwhileIsNeverReplaced) {
  for (bool flags : {true, false}) {
    SCOPED_TRACE(flags ? "rename flags" : "no rename flags");
    Fixture f;
    std::vector<std::string> options = {"--fail-step=check:EIO", "--take-name-when-away=taken"};
    if (!flags) options.push_back("--no-rename-flags");
    Outcome run = RunFaulty(options, f.dir.path());
    std::string own = f.OwnDirectory();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(62, 6413, "OPEN", own + "/a.lst"));
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), "taken");
    EXPECT_EQ(ReadFile(f.dir / (own + "/a.lst")), kOldListing);
    EXPECT_EQ(f.Names(), (Names{".zento-*", ".zento-*/a.lst", "a.err", "a.for", "a.lst"}));
  }
}

// Every signal that can end the process, arriving while the old file is
// away from its name, waits until the removal is over: the run then ends by
// it with the old file removed and nothing else touched. The two the program
// ignores (a reader gone, a file-size limit) let it list. SIGKILL cannot
// wait: it leaves the old file whole in the run's directory.
TEST(RemovalSteps, ASignalWhileTheFileIsAwayWaitsUntilItIsRemoved) {
  std::vector<int> ending = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGTERM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGXCPU};
#ifdef SIGSTKFLT
  ending.push_back(SIGSTKFLT);
#endif
  int last_real_time = SIGRTMAX;
#ifdef ZENTO_EMULATED
  // The emulator takes these as faults of its own code, and keeps the last
  // two real-time signals for itself.
  last_real_time -= 2;
#else
  for (int signal : {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV}) ending.push_back(signal);
#endif
  for (int n = SIGRTMIN; n <= last_real_time; ++n) ending.push_back(n);
  for (int signal : ending) {
    SCOPED_TRACE(strsignal(signal));
    Fixture f;
    Outcome run = RunFaulty({"--signal-when-away=" + std::to_string(signal)}, f.dir.path());
#ifdef ZENTO_EMULATED
    // The emulator tells of a signal that dumps core, and ends by a
    // signal of its own choosing then.
    EXPECT_NE(run.signal, 0);
    EXPECT_TRUE(run.err.empty() || run.err.starts_with("qemu: uncaught target signal")) << run.err;
#else
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(run.err, "");
#endif
    EXPECT_EQ(f.Names(), (Names{"a.err", "a.for"}));
    EXPECT_EQ(ReadFile(f.dir / "a.for"), kFortran);
    EXPECT_EQ(ReadFile(f.dir / "a.err"), kErrors);
  }
  for (int signal : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(signal));
    Fixture f;
    Outcome run = RunFaulty({"--signal-when-away=" + std::to_string(signal)}, f.dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), kNewListing);
    EXPECT_EQ(f.Names(), kThree);
  }
  Fixture f;
  Outcome killed = RunFaulty({"--signal-when-away=" + std::to_string(SIGKILL)}, f.dir.path());
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(f.Names(), (Names{".zento-*", ".zento-*/a.lst", "a.err", "a.for"}));
  EXPECT_EQ(ReadFile(f.dir / (f.OwnDirectory() + "/a.lst")), kOldListing);
  // A later run is not hindered, and leaves what was left as it is: no run
  // clears such directories, which would cost each one a reading of the
  // whole directory.
  std::string left = f.OwnDirectory();
  Outcome later = RunFaulty({}, f.dir.path());
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(f.Names(), (Names{".zento-*", ".zento-*/a.lst", "a.err", "a.for", "a.lst"}));
  EXPECT_EQ(ReadFile(f.dir / (left + "/a.lst")), kOldListing);
}

// Where the run's user may not remove the old file, it is protected
// (6404 at 63) and stays as it was, nothing made beside it: a directory the
// user may not write, and a sticky directory everyone may write (as /tmp)
// holding another user's file. Run by root, the program runs as nobody.
TEST(RemovalSteps, AFileTheUserMayNotRemoveIsProtected) {
  if (geteuid() != 0) GTEST_SKIP() << "the files must be another user's: needs root";
  struct Case {
    std::string what;
    fs::perms directory;
  };
  const Case cases[] = {
      {"a directory nobody may write", fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec},
      {"a sticky directory everyone may write", fs::perms::all | fs::perms::sticky_bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    for (const char* name : {"a.for", "a.err", "a.lst"}) {
      fs::permissions(f.dir / name, fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
    }
    fs::permissions(f.dir.path(), c.directory);
    struct stat st {};
    ASSERT_EQ(stat(f.dir.path().c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.directory)) << "the bits the case needs";
    Invocation invocation;
    invocation.arguments = {"a.for", "a.err", "a.lst"};
    invocation.directory = f.dir.path();
    invocation.unprivileged = true;
    Outcome run = RunCommand(invocation);
    if (!run.started) GTEST_SKIP() << "cannot run as an unprivileged user here: " << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(63, 6404, "CLOSE", "a.lst"));
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), kOldListing);
    EXPECT_EQ(f.Names(), kThree);
  }
}

// An old file the system protects, or one in a directory whose names
// cannot change, is reported protected (6404 at 63) and stays as it was,
// with nothing of the run's own beside it: the flags of an append-only
// directory, where the run's directory could be made but never removed
// again, are read before anything is made.
TEST(RemovalSteps, AProtectedFileOrDirectoryLeavesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can set a file's immutable or append-only flag";
  struct Case {
    std::string flag;  // set with chattr for the run
    std::string target;
    Names left;
  };
  // Plain POSIX has no call that reads the flags: the run's directory is
  // made, and stays.
  const Names kAppendOnlyLeaves =
      kLinuxCalls ? kThree : Names{".zento-*", "a.err", "a.for", "a.lst"};
  const Case cases[] = {
      {"+i", "a.lst", kThree},
      {"+a", "a.lst", kThree},
      {"+i", ".", kThree},
      {"+a", ".", kAppendOnlyLeaves},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag + " " + c.target);
    Fixture f;
    Outcome set = RunShell("chattr " + c.flag + " " + c.target, f.dir.path());
    if (set.status != 0) GTEST_SKIP() << "this file system keeps no such flag: " << set.err;
    Outcome run = RunFaulty({}, f.dir.path());
    RunShell("chattr -i -a " + c.target, f.dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(63, 6404, "CLOSE", "a.lst"));
    EXPECT_EQ(f.Names(), c.left);
    EXPECT_EQ(ReadFile(f.dir / "a.lst"), kOldListing);
    for (const auto& entry : fs::directory_iterator(f.dir.path())) {
      if (entry.path().filename().string().starts_with(".zento-")) fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace zento::testing
