// The old output list file replaced on the file systems users keep files
// on: the disk's own (ext4 here), tmpfs, overlay, and FUSE mounts that take
// no rename flags (bindfs, and vfat through fusefat, which has no hard links
// either). Each mount is made by root for the test and always unmounted; a
// file system this machine cannot mount is skipped with the reason.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faulty/faulty_run.h"
#include "run/removal_cases.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

// A file system mounted for one test: `mount` is run by bash in a scratch
// directory that holds the mount point "m", and mounts there and on the
// mount points `inner` below it. They are unmounted by the test itself,
// innermost first, whatever the command's status said: a tool that cannot
// run (setuid ones under valgrind) must not leave a mount behind.
class Mounted {
 public:
  explicit Mounted(const std::string& mount, std::vector<std::string> inner = {})
      : inner_(std::move(inner)) {
    fs::create_directory(scratch_ / "m");
    Outcome done = RunShell(mount + " 2>&1", scratch_.path());
    why_ = done.out + done.err;
    struct stat point {};
    struct stat scratch {};
    mounted_ = done.status == 0 && stat(this->point().c_str(), &point) == 0 &&
               stat(scratch_.path().c_str(), &scratch) == 0 && point.st_dev != scratch.st_dev;
  }
  ~Mounted() {
    for (auto it = inner_.rbegin(); it != inner_.rend(); ++it) {
      (void)umount2((point() + "/" + *it).c_str(), MNT_DETACH);
    }
    (void)umount2(point().c_str(), MNT_DETACH);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::string point() const { return scratch_ / "m"; }

 private:
  TempDir scratch_;
  std::vector<std::string> inner_;
  bool mounted_ = false;
  std::string why_;
};

// mkfs.vfat is a system tool, outside some users' search path.
const std::string kToolPath = "PATH=$PATH:/usr/sbin:/sbin; ";

// Why a mount cannot be tried here, or nothing.
std::string CannotMount(std::string_view program, bool fuse) {
  if (geteuid() != 0) return "mounting needs root";
  if (fuse && access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  if (RunShell(kToolPath + "command -v " + std::string(program), ".").status != 0) {
    return std::string(program) + " is not installed";
  }
  return {};
}

// How a file system puts a refused old file back: by a rename that does not
// replace or a second name, or not at all (no hard links, no rename flags).
enum class PutBack { kUnderItsName, kNever };

// What every file system must do: replace the old file run after run,
// leaving no name of the run's own behind, keep a protected one, and put
// one it cannot tell from an input back under its name where it can, else
// say where it left it.
void ReplacesTheOldFile(const std::string& dir, bool write_old = true,
                        PutBack put_back = PutBack::kUnderItsName) {
  WriteFile(dir + "/a.for", kFortran);
  WriteFile(dir + "/a.err", kErrors);
  if (write_old) WriteFile(dir + "/a.lst", kOldListing);
  for (int i = 0; i < 3; ++i) {
    Outcome run = RunZento({"a.for", "a.err", "a.lst"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir + "/a.lst"), kNewListing);
  }
  int names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++names;
  EXPECT_EQ(names, 3);
  // Made anew: fusefat does not cut a file opened to be written over.
  fs::remove(dir + "/a.lst");
  WriteFile(dir + "/a.lst", kOldListing);
  struct stat st {};
  if (chmod((dir + "/a.lst").c_str(), 0444) == 0 && stat((dir + "/a.lst").c_str(), &st) == 0 &&
      (st.st_mode & 0222) == 0) {
    Outcome run = RunZento({"a.for", "a.err", "a.lst"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Report(63, 6404, "CLOSE", "a.lst"));
    EXPECT_EQ(ReadFile(dir + "/a.lst"), kOldListing);
    chmod((dir + "/a.lst").c_str(), 0644);
  }
  // A file whose identity cannot be read once it is away may be an input.
  Outcome refused = RunFaulty({"--fail-step=check:EIO"}, dir);
  std::string own;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".zento-")) own = entry.path().filename();
  }
  if (put_back == PutBack::kUnderItsName) {
    EXPECT_EQ(refused.err, Report(62, 6413, "OPEN", "a.lst"));
    EXPECT_EQ(ReadFile(dir + "/a.lst"), kOldListing);
    EXPECT_EQ(own, "");
  } else {
    ASSERT_NE(own, "");
    EXPECT_EQ(refused.err, Report(62, 6413, "OPEN", own + "/a.lst"));
    EXPECT_EQ(ReadFile(dir + "/" + own + "/a.lst"), kOldListing);
  }
}

TEST(FileSystems, TheTestsOwnDirectory) {
  TempDir dir;
  ReplacesTheOldFile(dir.path());
}

TEST(FileSystems, Tmpfs) {
  if (std::string why = CannotMount("mount", false); !why.empty()) GTEST_SKIP() << why;
  Mounted tmpfs("mount -t tmpfs -o size=4m tmpfs m");
  if (!tmpfs.mounted()) GTEST_SKIP() << "tmpfs: " << tmpfs.why();
  ReplacesTheOldFile(tmpfs.point());
}

// The old file in the lower layer: moving it is the overlay's copy-up.
TEST(FileSystems, OverlayOfTmpfs) {
  if (std::string why = CannotMount("mount", false); !why.empty()) GTEST_SKIP() << why;
  Mounted overlay(
      "mount -t tmpfs -o size=4m tmpfs m && mkdir m/lower m/upper m/work m/merged && "
      "printf 'an old listing\\r\\n' >m/lower/a.lst && mount -t overlay overlay "
      "-o lowerdir=m/lower,upperdir=m/upper,workdir=m/work m/merged",
      {"merged"});
  if (!overlay.mounted()) GTEST_SKIP() << "overlay: " << overlay.why();
  std::string merged = overlay.point() + "/merged";
  ASSERT_EQ(ReadFile(merged + "/a.lst"), kOldListing);
  ReplacesTheOldFile(merged, false);
}

TEST(FileSystems, BindfsWithoutRenameFlags) {
  if (std::string why = CannotMount("bindfs", true); !why.empty()) GTEST_SKIP() << why;
  TempDir source;
  Mounted bindfs("bindfs " + source.path().string() + " m");
  if (!bindfs.mounted()) GTEST_SKIP() << "bindfs: " << bindfs.why();
  ReplacesTheOldFile(bindfs.point());
}

TEST(FileSystems, VfatThroughFuseWithoutRenameFlagsOrLinks) {
  for (std::string_view program : {"mkfs.vfat", "fusefat"}) {
    if (std::string why = CannotMount(program, true); !why.empty()) GTEST_SKIP() << why;
  }
  Mounted vfat(
      kToolPath +
      "truncate -s 4M fat.img && mkfs.vfat fat.img >/dev/null && fusefat -o rw+ fat.img m");
  if (!vfat.mounted()) GTEST_SKIP() << "fusefat: " << vfat.why();
  ReplacesTheOldFile(vfat.point(), true, PutBack::kNever);
}

}  // namespace
}  // namespace zento::testing
