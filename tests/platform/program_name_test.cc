// Windows hands a program its whole command line, its own name first; the
// name is read by rules of its own before the arguments are split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace zento::platform {
namespace {

struct Case {
  const char* command_line;
  std::vector<std::string> arguments;
};

const Case kCases[] = {
    {"zento", {}},
    {"zento a.for a.err a.lst", {"a.for", "a.err", "a.lst"}},
    {"zento\ta.for", {"a.for"}},
    {"C:\\BIN\\ZENTO.EXE a.for", {"a.for"}},
    // A quoted name runs to the next quote: blanks and backslashes are part
    // of it, and an argument may follow it directly.
    {"\"C:\\Program Files\\zento.exe\" a.for", {"a.for"}},
    {"\"C:\\DIR\\\" a.for", {"a.for"}},
    {"\"zento.exe\"a.for a.err", {"a.for", "a.err"}},
    {"\"zento.exe", {}},
    // An unquoted name ends at the first blank or tab; quotes in it do not
    // join what follows.
    {"zen\"to a.for", {"a.for"}},
    {"", {}},
};

TEST(SkipProgramName, LeavesTheArguments) {
  for (const Case& c : kCases) {
    EXPECT_EQ(SplitCommandLine(SkipProgramName(c.command_line)), c.arguments) << c.command_line;
  }
}

}  // namespace
}  // namespace zento::platform
