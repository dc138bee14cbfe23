// The standard streams that a Unix shell points at an input: each run is
// refused before anything happens, and no input is changed. The same cases
// run on the Linux build (run/input_safety_test.cc) and on the Windows build
// under Wine (wine/streams_test.cc), started from the same shell.
#ifndef ZENTO_TESTS_RUN_STREAM_CASES_H_
#define ZENTO_TESTS_RUN_STREAM_CASES_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zento::testing {

inline constexpr std::string_view kStreamFortran =
    "      PROGRAM T\r\n      X = 1\r\n      END\r\n";
inline constexpr std::string_view kStreamErrors =
    "compiling T.FOR\r\nT.FOR(2) : error: m\r\nlast\r\n";
inline constexpr std::string_view kStreamListing =
    "     1       PROGRAM T\r\n     2       X = 1\r\nT.FOR(2) : error: m\r\n     3       END\r\n";
inline constexpr std::string_view kStreamOldListing = "an old listing\r\n";

struct StreamFixture {
  StreamFixture() {
    dir.Write("a.for", kStreamFortran);
    dir.Write("e.err", kStreamErrors);
    dir.Write("o.lst", kStreamOldListing);
  }
  TempDir dir;
};

struct StreamCase {
  std::string command;  // after "zento a.for e.err"
  std::string report;
  std::string fortran;  // the fortran file afterwards
};

inline std::vector<StreamCase> StreamCases() {
  return {
      {"o.lst >>e.err", Report(56, 6413, "OPEN", "e.err"), std::string(kStreamFortran)},
      {"o.lst >>a.for", Report(52, 6413, "OPEN", "a.for"), std::string(kStreamFortran)},
      {"o.lst 1<>e.err", Report(56, 6413, "OPEN", "e.err"), std::string(kStreamFortran)},
      // A device standing for a stream that writes an input is that input;
      // standard error itself receives the report the user sent there.
      {"err 2>>a.for", "", std::string(kStreamFortran) + Report(62, 6413, "OPEN", "err")},
  };
}

inline void ExpectRefused(const TempDir& dir, const Outcome& run, const StreamCase& c) {
  EXPECT_EQ(run.status, 1) << c.command;
  EXPECT_EQ(run.err, c.report) << c.command;
  EXPECT_EQ(ReadFile(dir / "a.for"), c.fortran) << c.command;
  EXPECT_EQ(ReadFile(dir / "e.err"), kStreamErrors) << c.command;
  EXPECT_EQ(ReadFile(dir / "o.lst"), kStreamOldListing) << c.command;
}

}  // namespace zento::testing

#endif  // ZENTO_TESTS_RUN_STREAM_CASES_H_
