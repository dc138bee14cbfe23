// The Windows build started under Wine from a Unix shell, which points its
// standard streams at the inputs: refused exactly as on the Linux build,
// though Wine tells no volume for such a stream; and a stream that only
// shares an index with an input, on another file system, is no input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run/stream_cases.h"
#include "support/program.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

TEST(WindowsStandardStreams, AnInputThatAStreamWritesIsRefusedBeforeAnythingHappens) {
  PrepareWine();
  for (const StreamCase& c : StreamCases()) {
    StreamFixture f;
    Outcome run = RunShell(std::string("exec \"") + ZENTO_WINE + "\" \"" + ZENTO_WINDOWS_BINARY +
                               "\" a.for e.err " + c.command,
                           f.dir.path());
    ExpectRefused(f.dir, run, c);
  }
}

// Two fresh file systems, mounted from image files: both give the first file
// made on them the same index (12 on ext4). Unmounted again at the end.
class TwoFileSystems {
 public:
  TwoFileSystems() {
    Outcome made = RunShell(
        "for n in 1 2; do truncate -s 8M $n.img && mkfs.ext4 -q -F $n.img && mkdir $n && "
        "mount -o loop $n.img $n || exit 1; done",
        dir_.path());
    mounted_ = made.status == 0;
    why_not_ = made.err;
  }
  ~TwoFileSystems() { RunShell("umount 1; umount 2", dir_.path()); }
  TwoFileSystems(const TwoFileSystems&) = delete;
  TwoFileSystems& operator=(const TwoFileSystems&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  std::string operator/(std::string_view name) const { return dir_ / name; }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_not_;
};

ino_t IndexOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(WindowsStandardStreams, AFileOnAnotherFileSystemWithTheInputsIndexIsNoInput) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting file systems from images needs root";
  TwoFileSystems file_systems;
  if (!file_systems.mounted()) {
    GTEST_SKIP() << "no loop-mounted file systems here: " << file_systems.why_not();
  }
  PrepareWine();
  WriteFile(file_systems / "1/a.for", kStreamFortran);
  WriteFile(file_systems / "1/e.err", kStreamErrors);
  for (const auto& [build, program] :
       {std::pair<std::string, std::string>{"on Linux", ZENTO_BINARY},
        std::pair<std::string, std::string>{"on Windows", std::string("\"") + ZENTO_WINE + "\" \"" +
                                                              ZENTO_WINDOWS_BINARY + "\""}}) {
    SCOPED_TRACE(build);
    std::string out = file_systems / "2/out.txt";
    WriteFile(out, "");
    ASSERT_EQ(IndexOf(out), IndexOf(file_systems / "1/a.for")) << "both files are the first made";
    Outcome run = RunShell("exec " + program + " a.for e.err o.lst >" + out, file_systems / "1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(file_systems / "1/o.lst"), kStreamListing);
    EXPECT_EQ(ReadFile(file_systems / "1/a.for"), kStreamFortran);
    EXPECT_EQ(ReadFile(out), " compiling T.FOR\r\n T.FOR(2) : error: m\r\n last\r\n \r\n\r\n");
    std::filesystem::remove(file_systems / "1/o.lst");
  }
}

}  // namespace
}  // namespace zento::testing
