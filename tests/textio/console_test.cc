// Console records: the control character and the owed line end, on a
// device and on ConsoleOut itself, and the record a failed console write is
// reported for.
#include "textio/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_system.h"
#include "support/temp_dir.h"
#include "textio/io.h"
#include "textio/text_file.h"

namespace zento::textio {
namespace {

using testing::MemorySystem;

// The bytes a sequence of records gives on a device of its own: the lines
// of a text file named ERR, with standard error sent to a file meanwhile.
std::string Records(const std::vector<std::string>& records) {
  testing::TempDir dir;
  std::string path = dir / "device";
  int device = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(device, STDERR_FILENO);
  {
    TextIo io(platform::HostSystem());
    TextFile file;
    OpenText(io, file, "err", OpenMode::kInPlace, Position::kCreateListFile);
    for (const std::string& record : records) {
      WriteLine(file, record, Position::kWriteListingLine);
    }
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

// The end of a run as ConsoleOut sees it, kept instead of ending anything.
struct Ended {
  Failure failure;
  Position position;
  Operation operation;
  std::string name;
  std::optional<std::uint64_t> shown;  // the byte the console's write stopped at
};

class KeptEnd final : public RunEnd {
 public:
  [[noreturn]] void Fail(Failure failure, Position position, Operation operation,
                         std::string_view name) override {
    throw Ended{failure, position, operation, std::string(name), std::nullopt};
  }
  [[noreturn]] void FailAtShown(std::uint64_t shown, Failure failure, Position position,
                                Operation operation, std::string_view name) override {
    throw Ended{failure, position, operation, std::string(name), shown};
  }
};

// What standard output receives from records put on the console, without
// the line end the closing would write.
std::string ConsoleRecords(const std::vector<std::string>& records) {
  MemorySystem system;
  KeptEnd end;
  ConsoleOut console(system, end);
  bool line_open = false;
  for (const std::string& record : records) {
    console.PutRecord(record, line_open, "con.lst", Position::kWriteListingLine);
    line_open = true;
  }
  console.WriteOut();
  return system.out;
}

TEST(Records, LineEndIsOwedUntilTheNextRecord) {
  EXPECT_EQ(ConsoleRecords({" one", " two"}), "one\r\ntwo");
}

TEST(ConsoleOut, RecordsFollowTheControlCharacterAsOnADevice) {
  EXPECT_EQ(ConsoleRecords({" one", "0two", "1three", "+four", "Xfive", " "}),
            "one\r\n\r\ntwo\r\n\f\b \rthree\rfour\r\nfive\r\n");
  std::string text(300, 'x');
  EXPECT_EQ(ConsoleRecords({" " + text}), text);
}

TEST(ConsoleOut, ShowsTextInLinesOf79AndEndsTheLineAtClosing) {
  MemorySystem system;
  KeptEnd end;
  ConsoleOut console(system, end);
  EXPECT_FALSE(console.line_open());
  console.ShowText(std::string(79, 'a'), Position::kShowUsage1);
  console.ShowText(std::string(81, 'b'), Position::kShowUsage2);
  EXPECT_TRUE(console.line_open());
  console.WriteDirect("|", Position::kEndOfRun);  // outside the records
  console.Close();
  EXPECT_EQ(system.out, std::string(79, 'a') + "\r\n\r\n" + std::string(79, 'b') + "\r\nbb|\r\n");
}

TEST(ConsoleOut, AFailedWriteNamesTheRecordItStoppedIn) {
  struct Case {
    std::size_t room;  // the bytes standard output takes before it is full
    Position position;
    std::string name;
  } cases[] = {
      {0, Position::kShowUsage1, "CON"},
      {4, Position::kShowUsage1, "CON"},             // the last byte of "usage"
      {5, Position::kShowErrorLine, "CON"},          // the CR LF before the echo
      {11, Position::kShowErrorLine, "CON"},         // the echo's last byte
      {12, Position::kWriteListingLine, "con.lst"},  // the CR LF before the listing line
      {17, Position::kWriteListingLine, "con.lst"},
  };
  for (const Case& c : cases) {
    MemorySystem system;
    system.out_room = c.room;
    KeptEnd end;
    ConsoleOut console(system, end);
    LineField echo;
    FillField(echo, "echo");
    console.ShowText("usage", Position::kShowUsage1);
    console.ShowEcho(echo, 4, Position::kShowErrorLine);
    console.PutRecord(" list", true, "con.lst", Position::kWriteListingLine);
    try {
      console.WriteOut();
      ADD_FAILURE() << "room " << c.room << ": the write did not fail";
    } catch (const Ended& ended) {
      EXPECT_EQ(ended.failure, Failure::kDiskFull) << c.room;
      EXPECT_EQ(ended.position, c.position) << c.room;
      EXPECT_EQ(ended.operation, Operation::kWrite) << c.room;
      EXPECT_EQ(ended.name, c.name) << c.room;
      EXPECT_EQ(ended.shown, c.room) << c.room;
    }
    // Nothing more is sent once a write has failed.
    console.ShowText("more", Position::kShowUsage2);
    console.WriteOut();
    EXPECT_EQ(system.out, std::string("usage\r\n echo\r\nlist").substr(0, c.room)) << c.room;
  }
}

TEST(Records, LongRecordReachesTheDeviceWhole) {
  std::string text(300, 'x');
  EXPECT_EQ(Records({" " + text}), text + "\r\n");
}

}  // namespace
}  // namespace zento::textio
