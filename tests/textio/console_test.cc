// Console records: the control character and the owed line end.
#include "textio/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "textio/io.h"
#include "textio/text_file.h"

namespace zento::textio {
namespace {

// The bytes a sequence of records gives on a device of its own: the lines
// of a text file named ERR, with standard error sent to a file meanwhile.
std::string Records(const std::vector<std::string>& records, bool close_line = true) {
  testing::TempDir dir;
  std::string path = dir / "device";
  int device = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(device, STDERR_FILENO);
  {
    Io io(platform::HostSystem());
    TextFile file;
    OpenText(io, file, "err", OpenMode::kInPlace, Position::kCreateListFile);
    for (const std::string& record : records) {
      WriteLine(io, file, record, Position::kWriteListingLine);
    }
    if (!close_line) file.line_open = false;
    CloseText(io, file, Disposal::kKeep, Position::kCloseListFile);
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(device);
  return testing::ReadFile(path);
}

TEST(Records, ControlCharacterSelectsTheLineMovement) {
  struct Case {
    std::vector<std::string> records;
    std::string bytes;
  } cases[] = {
      {{" one", " two"}, "one\r\ntwo\r\n"},
      {{"0first"}, "\r\nfirst\r\n"},
      {{" one", "0two"}, "one\r\n\r\ntwo\r\n"},
      {{" one", "1page"}, "one\r\n\f\b \rpage\r\n"},
      {{"1page"}, "\r\n\f\b \rpage\r\n"},
      {{" one", "+over"}, "one\rover\r\n"},
      {{"+over"}, "\rover\r\n"},
      {{" one", "Xother"}, "one\r\nother\r\n"},
      {{" "}, "\r\n"},
      {{" a", " "}, "a\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Records(c.records), c.bytes) << c.records.back();
}

TEST(Records, LineEndIsOwedUntilTheNextRecord) {
  EXPECT_EQ(Records({" one", " two"}, false), "one\r\ntwo");
}

TEST(Records, LongRecordReachesTheDeviceWhole) {
  std::string text(300, 'x');
  EXPECT_EQ(Records({" " + text}), text + "\r\n");
}

}  // namespace
}  // namespace zento::textio
