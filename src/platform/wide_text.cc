/*
 * Converts between UTF-16 and UTF-8 in both directions, one code point at a time. Going out, a
 * surrogate pair is joined before it is encoded. Coming in, each code point is checked and taken
 * off the front of the text, then split into a pair again where it needs one. The first bad
 * sequence makes the whole inbound conversion fail, while the outbound one has no failure result.
 */
#include "platform/wide_text.h"

namespace zento::platform {
namespace {

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

void AppendUtf8(std::string& out, char32_t code) {
  auto put = [&out](unsigned value) { out += static_cast<char>(value); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

// One code point (or lone surrogate) from the front of `text`; nothing when
// the bytes there are not a shortest UTF-8 form.
std::optional<char32_t> TakeCode(std::string_view& text) {
  // The text must not be empty here; the loop in Utf8ToWide sees to that.
  auto lead = static_cast<unsigned char>(text[0]);
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5
  // upwards would pass 0x10FFFF.
  std::size_t length = lead < 0x80   ? 1
                       : lead < 0xC2 ? 0
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4
                                     : 0;
  if (length == 0 || text.size() < length) {
    return std::nullopt;
  }
  constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = lead & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(byte)) {
      return std::nullopt;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF) {
    return std::nullopt;
  }
  // Only a success shortens the text.
  text.remove_prefix(length);
  return code;
}

}  // namespace

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t unit = wide[i];
    if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    // An unpaired surrogate arrives here unchanged and takes the three-byte branch.
    AppendUtf8(out, unit);
  }
  return out;
}

std::optional<std::u16string> Utf8ToWide(std::string_view text) {
  std::u16string wide;
  // Enough for any input, as no sequence yields more units than it has bytes.
  wide.reserve(text.size());
  while (!text.empty()) {
    std::optional<char32_t> code = TakeCode(text);
    if (!code) {
      return std::nullopt;
    }
    if (*code < 0x10000) {
      wide += static_cast<char16_t>(*code);
    } else {
      wide += static_cast<char16_t>(0xD800 + ((*code - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((*code - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

}  // namespace zento::platform
