/*
 * Gives a test a fresh directory that lasts as long as its object, and moves whole files to and
 * from memory as unconverted bytes.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zento::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zento-test-XXXXXX").string();
  // mkdtemp puts the chosen name over the X's in this buffer, so pattern is the real path only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests take write permission away; give it back so that all can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows symbolic links; excluding them keeps targets elsewhere unchanged.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // Must precede the increment, which opens this directory to descend into it.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = *this / name;
  WriteFile(full, bytes);
  return full;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces earlier contents; a missing parent directory is not created, so it throws.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zento::testing
