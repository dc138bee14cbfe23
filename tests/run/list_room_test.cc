// The room a list file the run created has set aside on the disk ahead of
// what is written: given back when a signal ends the run, at most one piece
// past the listing after a run killed outright, and never so much that runs
// beside it find the disk full where all of their listings fit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "textio/text_file.h"

namespace zento::testing {
namespace {

// A fortran line whose listing line is 20 bytes, CR LF included.
constexpr std::string_view kLine = "      X = 1\r\n";
constexpr std::size_t kListingLine = 20;
// What a file system gives a file beyond its size of its own: the rest of
// its last blocks.
constexpr off_t kSlack = off_t{64} * 1024;

std::string Lines(std::size_t count) {
  std::string text;
  text.reserve(count * kLine.size());
  for (std::size_t i = 0; i < count; ++i) text += kLine;
  return text;
}

// Bytes on the disk past the file's size.
off_t RoomPastSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<off_t>(st.st_blocks) * 512 - st.st_size;
}

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Starts zento in `dir` on the three names, with its standard streams on
// files there and the signals at the default actions a user's shell leaves
// them at, but for `ignored` (nohup's SIGHUP), which it starts with ignored;
// gives its process id.
pid_t StartZento(const TempDir& dir, const std::vector<std::string>& names, const std::string& tag,
                 int ignored = 0) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.path().c_str()) != 0) _exit(127);
  int out = open(("out" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(("err" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
    ::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> argv = {const_cast<char*>(ZENTO_BINARY)};
  for (const std::string& name : names) argv.push_back(const_cast<char*>(name.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

TEST(ListRoom, ARunEndedByASignalLeavesNoRoomSetAsidePastItsListing) {
  // A 10 MB listing of a fortran file that is a FIFO: the run has set room
  // aside ahead of it when it waits for more lines, and the signal comes.
  constexpr std::size_t kLines = 500'000;
  const std::string fortran = Lines(kLines);
  // Everything but the last block, and what the FIFO still holds, is
  // listed before the run waits.
  const off_t listed = static_cast<off_t>(kLines * kListingLine - textio::kBlockSize - 200'000);
  struct Case {
    int signal;
    off_t most;    // room left past the listing's size
    bool ignored;  // the run started with the signal ignored, as under nohup
  } cases[] = {
      {SIGHUP, kSlack, false},
      {SIGINT, kSlack, false},
      {SIGTERM, kSlack, false},
      // Nothing runs on a kill: what was set aside last stays, at most one
      // piece.
      {SIGKILL, static_cast<off_t>(textio::kLargestReserve) + kSlack, false},
      // Under nohup the hang-up stays ignored: the run goes on to the end of
      // the fortran file and lists all of it.
      {SIGHUP, kSlack, true},
  };
  ::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored at the start" : ""));
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "a.for").c_str(), 0644), 0);
    dir.Write("a.err", "");
    pid_t pid = StartZento(dir, {"a.for", "a.err", "a.lst"}, "", c.ignored ? c.signal : 0);
    ASSERT_GT(pid, 0);
    int fifo = open((dir / "a.for").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    for (std::size_t done = 0; done < fortran.size();) {
      ssize_t n = write(fifo, fortran.data() + done, fortran.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0) << std::strerror(errno);
      done += static_cast<std::size_t>(n);
    }
    for (int i = 0; i < 2000 && SizeOf(dir / "a.lst") < listed; ++i) usleep(5000);
    ASSERT_GE(SizeOf(dir / "a.lst"), listed);
    kill(pid, c.signal);
    // The signal is the run's before the fortran file ends: a run it leaves
    // going ends there.
    close(fifo);
    int status = 0;
    waitpid(pid, &status, 0);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(SizeOf(dir / "a.lst"), static_cast<off_t>(kLines * kListingLine));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_EQ(ReadFile(dir / "err"), "");
    off_t past = RoomPastSize(dir / "a.lst");
    EXPECT_GE(past, 0);
    EXPECT_LE(past, c.most);
  }
}

// A file system of its own, made in an image for the test, mounted on a loop
// device and taken away after it. Mounted here and not by mount(8), which a
// memory checker cannot run (it is set-user-ID).
class MountedImage {
 public:
  explicit MountedImage(const TempDir& dir) : point_(dir / "disk") {
    std::string image = dir / "disk.img";
    int fd = open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, off_t{64} << 20) != 0) {
      why_ = std::string("no image: ") + std::strerror(errno);
      if (fd >= 0) close(fd);
      return;
    }
    Invocation mkfs;
    mkfs.program =
        access("/usr/sbin/mkfs.ext4", X_OK) == 0 ? "/usr/sbin/mkfs.ext4" : "/sbin/mkfs.ext4";
    mkfs.arguments = {"-q", "-F", image};
    Outcome made = RunCommand(mkfs);
    if (made.status != 0) {
      why_ = "mkfs.ext4: " + made.err;
      close(fd);
      return;
    }
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    int number = control < 0 ? -1 : ioctl(control, LOOP_CTL_GET_FREE);
    if (control >= 0) close(control);
    std::string device = "/dev/loop" + std::to_string(number);
    loop_ = number < 0 ? -1 : open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop_ < 0 || ioctl(loop_, LOOP_SET_FD, fd) != 0) {
      why_ = "no loop device: " + std::string(std::strerror(errno));
      close(fd);
      return;
    }
    close(fd);
    if (mkdir(point_.c_str(), 0755) != 0 ||
        mount(device.c_str(), point_.c_str(), "ext4", 0, nullptr) != 0) {
      why_ = "no mount: " + std::string(std::strerror(errno));
      return;
    }
    mounted_ = true;
  }
  ~MountedImage() {
    if (mounted_) umount(point_.c_str());
    if (loop_ >= 0) {
      ioctl(loop_, LOOP_CLR_FD, 0);
      close(loop_);
    }
  }
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string point_;
  int loop_ = -1;
  bool mounted_ = false;
  std::string why_;
};

// Four listings of 12 MB at once on a 64 MiB ext4 file system (52 MB free):
// they all fit, and none of the runs may find the disk full. With room set
// aside in pieces of up to 64 MiB and whatever the disk had free, 9 of 100
// such runs failed with F6422.
TEST(ListRoom, FourRunsAtOnceAllFinishWhereTheirListingsFit) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
  TempDir dir;
  MountedImage image(dir);
  if (!image.mounted()) GTEST_SKIP() << "cannot make and mount an ext4 image here: " << image.why();
  constexpr std::size_t kLines = 600'000;
  dir.Write("a.for", Lines(kLines));
  dir.Write("a.err", "");
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> runs;
    for (int i = 0; i < 4; ++i) {
      runs.push_back(StartZento(dir, {"a.for", "a.err", "disk/" + std::to_string(i) + ".lst"},
                                std::to_string(i)));
    }
    for (int i = 0; i < 4; ++i) {
      int status = 0;
      waitpid(runs[static_cast<std::size_t>(i)], &status, 0);
      std::string list = dir / ("disk/" + std::to_string(i) + ".lst");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << status << ReadFile(dir / ("err" + std::to_string(i)));
      EXPECT_EQ(SizeOf(list), static_cast<off_t>(kLines * kListingLine));
      unlink(list.c_str());
    }
  }
}

}  // namespace
}  // namespace zento::testing
