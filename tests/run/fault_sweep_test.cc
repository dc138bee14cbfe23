// Every call a small run makes to the system, made to fail in turn: each
// open, each block read, each block write, the removal of the old output list
// file. Blocks of 16 bytes give a small run many of them. For every one the
// run must end with one well-formed failure report naming the file of that
// call, exit status 1, the inputs unchanged, and an output list file that
// holds what was written before the failure and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "faulty/faulty_run.h"
#include "support/failure_texts.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace zento::testing {
namespace {

constexpr std::string_view kFortran =
    "      PROGRAM T\r\n"
    "      X = 1\r\n"
    "\tY = 2\n"
    "      END";
constexpr std::string_view kErrors =
    "compiling A.FOR\r\n"
    "A.FOR(2) : error F2115: first\r\n"
    "A.FOR(2) : error F2116: second\r\n"
    "plain line between\r\n"
    "A.FOR(1) : warning F4000: an earlier line\r\n"
    "A.FOR(9) : error F2000: past the end\r\n"
    "2 errors, 1 warning\r\n";
constexpr std::string_view kOldListing = "an old listing\r\n";
constexpr const char* kBlockSize = "--block-size=16";

struct Fault {
  const char* name;
  int failure;
  bool stores_part = false;  // a write that stores half its block, then fails
};

// The faults each kind of call is tried with.
const std::map<std::string, std::vector<Fault>> kFaults = {
    {"open", {{"too-many-open", 6417}, {"invalid", 6412}}},
    {"read", {{"read-error", 6500}}},
    {"write", {{"disk-full", 6422}, {"write-refused", 6421, true}}},
    {"remove", {{"access-denied", 6404}}},
};

std::string KindOf(const LoggedCall& call) {
  if (call.call.starts_with("open") || call.call == "create") {
    return "open";
  }
  return call.call;
}

// What a failure of this call may be reported as: its position numbers and
// its operation. Which listing line or fetch a block falls into is for the
// table of exact cases; here each call only has to name its own file.
struct Where {
  std::set<int> positions;
  std::string operation;
  std::string name;
};

Where WhereReported(const LoggedCall& call, bool first_of_its_file, bool last_of_its_file) {
  if (call.call == "open-read") {
    return {{call.name == "a.for" ? 52 : 56}, "OPEN", call.name};
  }
  if (call.call == "open-existing") {
    return {{62}, "OPEN", call.name};
  }
  if (call.call == "create") {
    return {{65}, "OPEN", call.name};
  }
  if (call.call == "remove") {
    return {{63}, "CLOSE", call.name};
  }
  if (call.call == "read" && call.name == "a.for") {
    return {{90}, "READ", call.name};
  }
  if (call.call == "read") {
    return {first_of_its_file ? std::set<int>{77} : std::set<int>{77, 106}, "READ", call.name};
  }
  if (call.name == "<stdout>") {
    return {{78, 107, 134}, "", "CON"};
  }
  if (last_of_its_file) {
    return {{133}, "CLOSE", call.name};
  }
  return {{94, 100}, "WRITE", call.name};
}

// Reads one failure report and says where it was made.
bool ParseReport(const std::string& err, int& position, int& failure, std::string& operation,
                 std::string& name, std::string& message) {
  if (!err.starts_with("\r\nzento(") || !err.ends_with("\r\n")) {
    return false;
  }
  std::size_t close = err.find(") : run-time error F");
  std::size_t colon = err.find(": ", close + 20);
  std::size_t open = err.find('(', colon);
  std::size_t end = err.find(")\r\n- ", open);
  if (close == std::string::npos || colon == std::string::npos || end == std::string::npos ||
      err.find("\r\n", end + 5) != err.size() - 2) {
    return false;
  }
  position = std::stoi(err.substr(8, close - 8));
  failure = std::stoi(err.substr(close + 20, colon - close - 20));
  operation = err.substr(colon + 2, open - colon - 2);
  name = err.substr(open + 1, end - open - 1);
  message = err.substr(end + 5, err.size() - 2 - end - 5);
  return true;
}

bool OnlyTheRunsFiles(const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name != "a.for" && name != "a.err" && name != "a.lst") {
      return false;
    }
  }
  return true;
}

// One entry of the sweep: the kinds of call it makes fail, and how many of
// them a small run must at least make for the sweep to mean something.
struct Sweep {
  std::string name;
  std::set<std::string> kinds;
  int at_least;
};

void PrintTo(const Sweep& sweep, std::ostream* os) {
  *os << sweep.name;
}

class FaultSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FaultSweep, EveryCallOfASmallRunFailsCleanly) {
  // The run without a fault: its calls, its listing and its console.
  TempDir clean;
  clean.Write("a.for", kFortran);
  clean.Write("a.err", kErrors);
  clean.Write("a.lst", kOldListing);
  std::string log = clean / "calls.log";
  Outcome full = RunFaulty({kBlockSize, "--log=" + log}, clean.path().string());
  ASSERT_EQ(full.status, 0) << full.err;
  const std::string listing = ReadFile(clean / "a.lst");
  const std::vector<LoggedCall> calls = ReadCallLog(log);

  std::map<std::string, int> counted;
  int swept = 0;
  std::size_t left_before = 0;  // the listing a failure at an earlier call left
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const LoggedCall& call = calls[i];
    std::string kind = KindOf(call);
    if (kFaults.count(kind) == 0) {
      continue;
    }
    int n = ++counted[kind];
    if (GetParam().kinds.count(kind) == 0) {
      continue;
    }
    bool first = true;
    bool last = true;
    std::size_t accepted = 0;  // bytes of a.lst written before this call
    for (std::size_t j = 0; j < calls.size(); ++j) {
      if (calls[j].call != call.call || calls[j].name != call.name || j == i) {
        continue;
      }
      if (j < i) {
        first = false;
        accepted += calls[j].moved;
      }
      if (j > i) {
        last = false;
      }
    }
    for (const Fault& fault : kFaults.at(kind)) {
      std::size_t stored = fault.stores_part ? call.asked / 2 : 0;
      std::string injection = kind + ":" + std::to_string(n) + ":" + fault.name;
      if (fault.stores_part) {
        injection += ":" + std::to_string(stored);
      }
      SCOPED_TRACE(injection + " (" + call.call + " " + call.name + ")");
      ++swept;

      TempDir dir;
      dir.Write("a.for", kFortran);
      dir.Write("a.err", kErrors);
      dir.Write("a.lst", kOldListing);
      Outcome run = RunFaulty({kBlockSize, "--fail=" + injection}, dir.path().string());

      EXPECT_EQ(run.status, 1);
      int position = 0;
      int failure = 0;
      std::string operation, name, message;
      ASSERT_TRUE(ParseReport(run.err, position, failure, operation, name, message)) << run.err;
      Where where = WhereReported(call, first, last);
      EXPECT_TRUE(where.positions.count(position)) << run.err;
      if (!where.operation.empty()) {
        EXPECT_EQ(operation, where.operation);
      }
      EXPECT_EQ(name, where.name);
      EXPECT_EQ(failure, fault.failure);
      EXPECT_EQ(message, ExpectedMessage(fault.failure));

      EXPECT_EQ(ReadFile(dir / "a.for"), kFortran);
      EXPECT_EQ(ReadFile(dir / "a.err"), kErrors);
      EXPECT_TRUE(OnlyTheRunsFiles(dir));
      EXPECT_TRUE(full.out.starts_with(run.out)) << run.out;

      bool old_stays = kind == "remove" || (kind == "open" && call.call != "create");
      if (old_stays) {
        EXPECT_EQ(ReadFile(dir / "a.lst"), kOldListing);
      } else if (kind == "open") {
        EXPECT_FALSE(std::filesystem::exists(dir / "a.lst"));
      } else {
        std::string written = ReadFile(dir / "a.lst");
        EXPECT_TRUE(listing.starts_with(written)) << written;
        if (kind == "write" && call.name == "a.lst") {
          // Everything the system accepted stays, and nothing else.
          EXPECT_EQ(written.size(), accepted + stored);
        } else {
          // Whole lines, and never fewer than a failure at an earlier call
          // left behind.
          EXPECT_TRUE(written.empty() || written.ends_with("\r\n")) << written;
          EXPECT_GE(written.size(), left_before);
          left_before = written.size();
        }
      }
    }
  }
  int made = 0;
  for (const std::string& kind : GetParam().kinds) {
    made += counted[kind];
  }
  EXPECT_GE(made, GetParam().at_least);
  EXPECT_GE(swept, made);
}

// Opens: the fortran file, the error file, the old output list file and the
// new one. Reads: blocks of 16 bytes of both inputs. Writes: blocks of the
// output list file and the console at the end.
INSTANTIATE_TEST_SUITE_P(Calls, FaultSweep,
                         ::testing::Values(Sweep{"OpensAndTheRemoval", {"open", "remove"}, 5},
                                           Sweep{"Reads", {"read"}, 10},
                                           Sweep{"Writes", {"write"}, 10}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zento::testing
