// zento.exe chooses its line kernel when it starts, as the Linux build does:
// on this processor, under Wine, the same one as the Linux build, on 32-bit
// Windows too, where SSE2 and AVX2 are found at start instead of being
// taken for granted. Every kernel the processor can run lists the same bytes
// as the Linux build.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/program.h"
#include "support/temp_dir.h"
#include "textio/line_kernel.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

// Every kernel either build may have; a build lists with those it has.
constexpr const char* kKernels[] = {"portable", "sse2", "avx2", "avx512"};

TEST(WindowsLineKernel, IsTheOneTheLinuxBuildChoosesOnThisProcessor) {
  Outcome run = RunWindowsProgram(ZENTO_WINDOWS_LINE_KERNEL);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, textio::ActiveLineKernel().name);
}

// Lines of every length from 0 to 100 with the line ends that matter to the
// scans (CR LF, LF, a lone CR, trailing blanks), and an error file of
// messages and plain lines of every length.
TEST(WindowsLineKernel, EveryKernelListsAsTheLinuxBuild) {
  std::string source;
  std::string errors;
  for (std::size_t length = 0; length <= 100; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += i % 5 == 2 ? ' ' : static_cast<char>('A' + i % 26);
    for (std::string_view end : {"\r\n", "\n", "  \r\n", "\rx\r\n"})
      source.append(text).append(end);
    errors.append("T.FOR(").append(std::to_string(4 * length + 1)).append(") : error F2115: ");
    errors.append(text).append("\r\n").append(text).append(".FOR(x\r\n");
  }
  TempDir dir;
  dir.Write("t.for", source);
  dir.Write("t.err", errors);
  Outcome linux_run = RunZento({"t.for", "t.err", "linux.lst"}, dir.path().string());
  ASSERT_EQ(linux_run.status, 0) << linux_run.err;
  std::string linux_listing = ReadFile(dir / "linux.lst");
  for (const char* kernel : kKernels) {
    SCOPED_TRACE(kernel);
    Outcome run = RunWindowsProgram(
        ZENTO_WINDOWS_LINE_KERNEL,
        {kernel, "Z:" + (dir / "t.for"), "Z:" + (dir / "t.err"), "Z:" + (dir / "windows.lst")});
    if (run.status == 2) continue;  // a kernel not built or not run here
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, linux_run.out);
    EXPECT_EQ(ReadFile(dir / "windows.lst"), linux_listing);
  }
}

}  // namespace
}  // namespace zento::testing
