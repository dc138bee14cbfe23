// Names are cut to a number of characters, not bytes: a cut inside a UTF-8
// sequence would leave a stray byte at the end of the name, and the name
// would then name some other file, or none that the system can make.
#ifndef ZENTO_TEXTIO_UTF8_H_
#define ZENTO_TEXTIO_UTF8_H_

#include <cstddef>
#include <string_view>

namespace zento::textio {

// A character takes at most this many bytes.
inline constexpr std::size_t kMaxCharacterBytes = 4;

// The bytes of the character at the front of `text` (not empty): a
// well-formed UTF-8 sequence, or else its first byte alone. On Windows the
// three-byte form of a lone surrogate counts as a sequence too, since Windows
// allows such names and the Windows build hands them over in that form;
// elsewhere it is no UTF-8, and each of its bytes counts on its own.
constexpr std::size_t CharacterBytes(std::string_view text) {
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (length == 1 || text.size() < length) return 1;
  // The second byte's range also rules out overlong forms and code points
  // past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
#ifndef _WIN32
  if (lead == 0xED) high = 0x9F;
#endif
  if (byte(1) < low || byte(1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The first `count` characters of `text`, or all of it when it has fewer.
constexpr std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; count > 0 && end < text.size(); --count) end += CharacterBytes(text.substr(end));
  return text.substr(0, end);
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_UTF8_H_
