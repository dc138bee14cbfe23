// The files of a run that replaces an old output list file, shared by the
// tests of the removal: its steps one by one (removal_steps_test.cc), the
// programs that aim at it (removal_test.cc) and the file systems it runs on
// (file_systems_test.cc).
#ifndef ZENTO_TESTS_RUN_REMOVAL_CASES_H_
#define ZENTO_TESTS_RUN_REMOVAL_CASES_H_

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace zento::testing {

inline constexpr std::string_view kFortran = "      PROGRAM T\r\n      END\r\n";
inline constexpr std::string_view kErrors = "compiling T.FOR\r\n";
inline constexpr std::string_view kOldListing = "an old listing\r\n";
inline constexpr std::string_view kNewListing = "     1       PROGRAM T\r\n     2       END\r\n";

// Whether the POSIX system takes Linux's own calls, as it decides at the
// head of posix_system.cc: without them a refused file goes back by a
// second name, and a directory's flags are not read.
#if defined(__linux__) && !defined(ZENTO_PORTABLE_POSIX)
inline constexpr bool kLinuxCalls = true;
#else
inline constexpr bool kLinuxCalls = false;
#endif

// A directory holding the two inputs and an old listing, a.lst.
struct RemovalFixture {
  RemovalFixture() {
    dir.Write("a.for", kFortran);
    dir.Write("a.err", kErrors);
    dir.Write("a.lst", kOldListing);
  }
  // Every name in the directory and below it, sorted, with the run's own
  // directory's random part as "*".
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
      names.push_back(std::regex_replace(name, std::regex(R"(^\.zento-[a-z0-9]{12})"), ".zento-*"));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The one directory of the run's own left beside the files.
  std::string OwnDirectory() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name.starts_with(".zento-")) return name;
    }
    return {};
  }
  TempDir dir;
};

}  // namespace zento::testing

#endif  // ZENTO_TESTS_RUN_REMOVAL_CASES_H_
