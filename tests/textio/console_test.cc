// Console records: the control character and the owed line end.
#include "textio/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zento::textio {
namespace {

// The bytes a sequence of records gives on a device of its own.
std::string Records(const std::vector<std::string>& records, bool close_line = true) {
  testing::TempDir dir;
  std::string path = dir / "device";
  platform::System& system = platform::HostSystem();
  platform::Opened out = system.CreateNew(path.c_str());
  BlockWriter writer;
  writer.Attach(out.handle, kConsoleRecordSize);
  bool line_open = false;
  for (const std::string& record : records) {
    EXPECT_EQ(PutRecord(system, writer, line_open, record), platform::Fault::kNone);
  }
  if (close_line && line_open) (void)writer.Put(system, "\r\n");
  (void)writer.Flush(system);
  system.Close(out.handle);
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
