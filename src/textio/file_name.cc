/*
 * Keeps a bounded, NUL-terminated copy of a name, and compares names by ASCII case folding, which
 * the device lookup relies on.
 */
#include "textio/file_name.h"

#include <cstring>

namespace zento::textio {
namespace {

// What separates the components of a path: on Windows a backslash as well.
#ifdef _WIN32
constexpr std::string_view kPathSeparators = "/\\";
#else
constexpr std::string_view kPathSeparators = "/";
#endif

char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

FileName::FileName(std::string_view text) {
  length_ = FirstCharacters(text, kMaxCharacters).size();
  std::memcpy(text_.data(), text.data(), length_);
  // The array has one byte beyond kCapacity, so the terminator fits even after the longest name.
  text_[length_] = '\0';
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

std::optional<platform::Device> DeviceNamed(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::size_t separator = name.find_last_of(kPathSeparators);
  if (separator != std::string_view::npos && dot != std::string_view::npos && dot < separator) {
    dot = std::string_view::npos;
  }
  // Directories stay in the base: "a/con.lst" gives "a/con", five characters, hence no device.
  std::string_view base = name.substr(0, dot);
  // Every table entry has three or four characters; one of another length would never match unless
  // this test changed too.
  if (base.size() != 3 && base.size() != 4) return std::nullopt;
  for (const DeviceName& entry : kDeviceNames) {
    if (SameName(base, entry.base)) return entry.device;
  }
  return std::nullopt;
}

}  // namespace zento::textio
