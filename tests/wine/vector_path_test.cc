// zento.exe chooses its vector path when it starts, as the Linux build does:
// on this processor, under Wine, the same one as the Linux build, on 32-bit
// Windows too, where SSE2 and AVX2 are found at start instead of being
// taken for granted. Every path the processor can run lists the same bytes
// as the Linux build.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/program.h"
#include "support/temp_dir.h"
#include "textio/line_scan.h"
#include "wine/windows_program.h"

namespace zento::testing {
namespace {

constexpr struct {
  textio::VectorPath path;
  const char* name;
} kPaths[] = {{textio::VectorPath::kPortable, "portable"},
              {textio::VectorPath::kSse2, "sse2"},
              {textio::VectorPath::kAvx2, "avx2"}};

std::string PathName(textio::VectorPath path) {
  for (const auto& known : kPaths) {
    if (known.path == path) return known.name;
  }
  return "?";
}

TEST(WindowsVectorPath, IsTheOneTheLinuxBuildChoosesOnThisProcessor) {
  Outcome run = RunWindowsProgram(ZENTO_WINDOWS_VECTOR_PATH);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, PathName(textio::ActiveVectorPath()));
}

// Lines of every length from 0 to 100 with the line ends that matter to the
// scans (CR LF, LF, a lone CR, trailing blanks), and an error file of
// messages and plain lines of every length.
TEST(WindowsVectorPath, EveryPathListsAsTheLinuxBuild) {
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
  for (const auto& path : kPaths) {
    SCOPED_TRACE(path.name);
    Outcome run = RunWindowsProgram(
        ZENTO_WINDOWS_VECTOR_PATH,
        {path.name, "Z:" + (dir / "t.for"), "Z:" + (dir / "t.err"), "Z:" + (dir / "windows.lst")});
    if (run.status == 2) continue;  // a path this processor does not have
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, linux_run.out);
    EXPECT_EQ(ReadFile(dir / "windows.lst"), linux_listing);
  }
}

}  // namespace
}  // namespace zento::testing
