// File names as the run opens them, and the DOS device names that a name can
// stand for instead of a disk file.
#ifndef ZENTO_TEXTIO_FILE_NAME_H_
#define ZENTO_TEXTIO_FILE_NAME_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/system.h"
#include "textio/utf8.h"

namespace zento::textio {

// A file name as opened: leading and trailing blanks removed. A name taken
// from the command line has at most 80 characters, one typed at the file-name
// prompt at most 79: file setup refuses a longer one rather than cut it into
// another name. The bound here cuts by characters, never inside one.
class FileName {
 public:
  static constexpr std::size_t kMaxCharacters = 81;
  static constexpr std::size_t kCapacity = kMaxCharacters * kMaxCharacterBytes;
  FileName() = default;
  explicit FileName(std::string_view text);
  std::string_view view() const { return {text_.data(), length_}; }
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, kCapacity + 1> text_{};
  std::size_t length_ = 0;
};

// Two names are the same name when they are equal ignoring the case of the
// letters A to Z.
bool SameName(std::string_view a, std::string_view b);

// The DOS device names, and the device each stands for.
struct DeviceName {
  std::string_view base;
  platform::Device device;
};
inline constexpr DeviceName kDeviceNames[] = {
    {"CON", platform::Device::kStandardOutput}, {"USER", platform::Device::kStandardOutput},
    {"ERR", platform::Device::kStandardError},  {"PRN", platform::Device::kPrinter},
    {"LPT1", platform::Device::kPrinter},       {"NUL", platform::Device::kNull},
    {"AUX", platform::Device::kSerial},         {"COM1", platform::Device::kSerial},
    {"LINE", platform::Device::kSerial},
};

// The device a file name stands for: its base is one of the DOS device names,
// in any letter case. The base is the part before the last "." of the name's
// last component, or the whole name when that component has no "."; so
// "con.lst" is the console, "con.d/list" a file in the directory "con.d".
std::optional<platform::Device> DeviceNamed(std::string_view name);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_FILE_NAME_H_
