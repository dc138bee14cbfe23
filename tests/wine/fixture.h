// Small fixtures laid out the same way in two directories, so that the
// Linux build and the Windows build meet the same files.
#ifndef ZENTO_TESTS_WINE_FIXTURE_H_
#define ZENTO_TESTS_WINE_FIXTURE_H_

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace zento::testing {

struct FixtureFile {
  FixtureFile(std::string name, std::string bytes = {}, bool read_only = false,
              std::string link_of = {})
      : name(std::move(name)),
        bytes(std::move(bytes)),
        read_only(read_only),
        link_of(std::move(link_of)) {}

  std::string name;     // a name ending in "/" is a directory
  std::string bytes;    // for a hard link: ignored
  bool read_only;       // no write permission: the DOS read-only attribute
  std::string link_of;  // when set, a hard link to this file of the fixture
};

inline void Lay(const TempDir& dir, const std::vector<FixtureFile>& files) {
  for (const FixtureFile& file : files) {
    std::string path = dir / file.name;
    if (file.name.ends_with('/')) {
      std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!file.link_of.empty()) {
      std::filesystem::create_hard_link(dir / file.link_of, path);
    } else {
      WriteFile(path, file.bytes);
    }
    if (file.read_only) ::chmod(path.c_str(), 0444);
  }
}

// A fortran file of two lines, no messages, and the listing it gives.
inline constexpr std::string_view kSource = "      PROGRAM T\r\n      END\r\n";
inline constexpr std::string_view kListing = "     1       PROGRAM T\r\n     2       END\r\n";

}  // namespace zento::testing

#endif  // ZENTO_TESTS_WINE_FIXTURE_H_
