// Standard output receives what one write per record would give, wherever it
// goes: the same bytes in the same order beside standard error, the printer
// stream and an output list file that is standard output under another name,
// and a write that fails ends the run at the record it stopped in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFortran = "      PROGRAM T\r\n      X = 1\r\n      END\r\n";

struct Fixture {
  Fixture() {
    dir.Write("a.for", kFortran);
    dir.Write("e.err", "first\r\nT.FOR(2) m2\r\nlast\r\n");
    dir.Write("empty.err", "");
    dir.Write("bad.err", "first\r\nT.FOR(2) m2\r\nT.FOR(2X) bad\r\n");
  }
  TempDir dir;
};

// Runs zento with standard output on `out`.
Outcome RunWithOutput(int out, const std::vector<std::string>& arguments, const std::string& dir) {
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = dir;
  invocation.output = out;
  return RunCommand(invocation);
}

enum class Output { kFull, kClosedPipe };

Outcome RunWithFailingOutput(Output output, const std::vector<std::string>& arguments,
                             const std::string& dir) {
  if (output == Output::kFull) {
    int full = open("/dev/full", O_WRONLY);
    Outcome outcome = RunWithOutput(full, arguments, dir);
    close(full);
    return outcome;
  }
  // No reader: the first write fails, instead of a signal ending the run.
  int ends[2];
  if (pipe(ends) != 0) return {};
  close(ends[0]);
  Outcome outcome = RunWithOutput(ends[1], arguments, dir);
  close(ends[1]);
  return outcome;
}

TEST(FailingConsole, EndsTheRunAtTheRecordWhoseWriteFailed) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int position;
    std::string name;
    std::optional<std::string> listing;  // the output list file left, if any
  } cases[] = {
      {"usage text", {}, 25, "CON", std::nullopt},
      {"version line", {"--version"}, 25, "CON", std::nullopt},
      {"first echo", {"a.for", "e.err", "o.lst"}, 78, "CON", ""},
      {"prompt", {"", "e.err", "o.lst"}, 52, "CON", std::nullopt},
      {"listing sent to CON", {"a.for", "empty.err", "con"}, 94, "con", std::nullopt},
      {"stop line",
       {"a.for", "empty.err", "o.lst"},
       134,
       "CON",
       "     1       PROGRAM T\r\n     2       X = 1\r\n     3       END\r\n"},
  };
  for (Output output : {Output::kFull, Output::kClosedPipe}) {
    for (const Case& c : cases) {
      Fixture f;
      Outcome run = RunWithFailingOutput(output, c.arguments, f.dir.path().string());
      bool full = output == Output::kFull;
      SCOPED_TRACE(c.what + (full ? " on /dev/full" : " into a closed pipe"));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, full ? Report(c.position, 6422, "WRITE", c.name)
                              : Report(c.position, 6421, "WRITE", c.name));
      if (c.listing) {
        EXPECT_EQ(ReadFile(f.dir / "o.lst"), *c.listing);
      } else {
        EXPECT_FALSE(fs::exists(f.dir / "o.lst"));
      }
    }
  }
}

// A device or standard stream as the output list file, and a console whose
// write fails: the list file receives nothing made after the record the
// console's write stopped in. The console is written before every record of
// the list file, so on a full console or a gone reader the first echo fails
// before the first listing line is made; under a file-size limit the console
// stops in the second message fetch's echo, after two records of the list
// file were written.
TEST(FailingConsole, ADeviceListFileReceivesNothingMadeAfterTheFailedRecord) {
  constexpr std::size_t kLimit = 200;
  std::string plain;
  for (int i = 0; i < 10; ++i) plain += "plain text of the compiler\r\n";
  const std::string errors = "A.FOR(1) m1\r\n" + plain + "A.FOR(2) m2\r\nlast\r\n";
  std::string plain_echo;
  for (int i = 0; i < 10; ++i) plain_echo += "\r\n plain text of the compiler";
  // The console's output up to the failed write, which stores the first
  // kLimit bytes: with the listing on ERR or PRN, and with it sent to CON.
  const std::string echo = " A.FOR(1) m1" + plain_echo + "\r\n A.FOR(2) m2";
  // A file that names the console keeps its own open line: its first
  // record follows the echo on the echo's line.
  const std::string con_echo = " A.FOR(1) m1    1 ab\r\n.FOR(1) m1" + plain_echo;
  // The records of the listing written before the failure: line 1 and its
  // message, its control character "A" the next line; the line end owed is
  // written when the run closes the file.
  const std::string two_records = "    1 ab\r\n.FOR(1) m1";
  enum class Console { kFull, kClosedPipe, kSizeLimit };
  struct Case {
    Console console;
    std::string list;
    std::string out;  // standard output, where it can be read
    std::string err;
    std::string printer;
  };
  const std::string full = Report(78, 6422, "WRITE", "CON");
  const std::string gone = Report(78, 6421, "WRITE", "CON");
  const std::string limited = Report(107, 6422, "WRITE", "CON");
  const Case cases[] = {
      {Console::kFull, "err", "", full, ""},
      {Console::kFull, "prn", "", full, ""},
      {Console::kFull, "con", "", full, ""},
      {Console::kFull, "user.lst", "", full, ""},
      {Console::kClosedPipe, "err", "", gone, ""},
      {Console::kClosedPipe, "prn", "", gone, ""},
      {Console::kClosedPipe, "con", "", gone, ""},
      {Console::kClosedPipe, "user.lst", "", gone, ""},
      {Console::kSizeLimit, "err", echo.substr(0, kLimit), two_records + limited + "\r\n", ""},
      {Console::kSizeLimit, "prn", echo.substr(0, kLimit), limited, two_records + "\r\n"},
      {Console::kSizeLimit, "con", con_echo.substr(0, kLimit), limited, ""},
      {Console::kSizeLimit, "user.lst", con_echo.substr(0, kLimit), limited, ""},
  };
  ASSERT_GT(echo.size(), kLimit);
  ASSERT_GT(con_echo.size(), kLimit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list + (c.console == Console::kFull         ? " on /dev/full"
                           : c.console == Console::kClosedPipe ? " into a closed pipe"
                                                               : " under a file-size limit"));
    TempDir dir;
    dir.Write("a.for", "ab\ncd\nef\n");
    dir.Write("e.err", errors);
    Invocation invocation;
    invocation.arguments = {"a.for", "e.err", c.list};
    invocation.directory = dir.path().string();
    invocation.printer = dir / "prn.out";
    int ends[2] = {-1, -1};
    if (c.console == Console::kFull) {
      invocation.output = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (c.console == Console::kClosedPipe) {
      ASSERT_EQ(pipe(ends), 0);
      close(ends[0]);
      invocation.output = ends[1];
    } else {
      invocation.file_size_limit = kLimit;
    }
    Outcome run = RunCommand(invocation);
    if (invocation.output >= 0) close(invocation.output);
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.status, 1);
    if (c.console == Console::kSizeLimit) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(dir / "prn.out"), c.printer);
  }
}

enum class Stream { kPipe, kTerminal };

// Runs zento with standard output and standard error (and, when asked, the
// printer stream) on one pipe or one terminal, and gives what came out.
std::string RunOnOneStream(Stream stream, const std::vector<std::string>& arguments,
                           const std::string& dir, bool printer) {
  int reader = -1;
  int writer = -1;
  if (stream == Stream::kPipe) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    reader = ends[0];
    writer = ends[1];
  } else {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) return "no terminal";
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    if (writer < 0) return "no terminal";
    // Raw, so that the terminal hands on the bytes as they were written.
    termios mode{};
    tcgetattr(writer, &mode);
    cfmakeraw(&mode);
    tcsetattr(writer, TCSANOW, &mode);
  }
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.directory = dir;
  invocation.output = writer;
  invocation.error_on_output = true;
  invocation.printer_on_output = printer;
  // What the run writes fits in the pipe's and the terminal's buffers: it is
  // read once the run has ended.
  Outcome run = RunCommand(invocation);
  if (!run.started) return run.err;
  close(writer);
  std::string bytes;
  char block[4096];
  while (true) {
    ssize_t n = read(reader, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the pipe, or EIO once the terminal has no writer
    bytes.append(block, static_cast<std::size_t>(n));
  }
  close(reader);
  return bytes;
}

TEST(SharedStream, APipeGetsWhatATerminalGets) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    bool printer = false;
    std::optional<std::string> bytes;  // stated where the order is the point
  } cases[] = {
      {"listing sent to ERR",
       {"a.for", "e.err", "err"},
       false,
       // Each ERR record, its first character taken as the control
       // character, stands between the console's records as it was written.
       " first\r\n T.FOR(2) m2    1       PROGRAM T\r\n    2       X = 1\r\n.FOR(2) m2"
       "\r\n last\r\n    3       END\r\n\r\n \r\n\r\n"},
      {"failure after echoes", {"a.for", "bad.err", "o.lst"}, false, std::nullopt},
      {"link to /dev/stdout", {"a.for", "e.err", "stdout.lst"}, false, std::nullopt},
      {"PRN on standard output", {"a.for", "e.err", "prn"}, true, std::nullopt},
      {"listing sent to CON", {"a.for", "e.err", "con"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    fs::create_symlink("/dev/stdout", f.dir / "stdout.lst");
    std::string pipe = RunOnOneStream(Stream::kPipe, c.arguments, f.dir.path(), c.printer);
    fs::remove(f.dir / "o.lst");
    std::string terminal = RunOnOneStream(Stream::kTerminal, c.arguments, f.dir.path(), c.printer);
    EXPECT_EQ(pipe, terminal);
    if (c.bytes) {
      EXPECT_EQ(pipe, *c.bytes);
    }
  }
}

}  // namespace
}  // namespace zento::testing
