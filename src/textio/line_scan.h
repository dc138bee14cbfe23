// Taking a line out of a read buffer: the common case of ReadLine, a line
// that lies whole in the bytes read, done without a call or a branch per
// character.
#ifndef ZENTO_TEXTIO_LINE_SCAN_H_
#define ZENTO_TEXTIO_LINE_SCAN_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "textio/text_field.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zento::textio {

// FindLineBreak reads this many bytes at a time.
inline constexpr std::size_t kLineBreakStep = 16;

// The bytes given to TakeLine must be followed by this many readable ones:
// it reads whole steps, and a whole field's length from the line's start.
inline constexpr std::size_t kLineScanSlack = std::max(kLineFieldLength, kLineBreakStep);

// The index of the first CR or LF among the `count` bytes, or `count` when
// there is none. One pass finds both, where two memchr calls (the LF that
// ends the line, then a CR within its text) would each pay their own start on
// a line of a few dozen bytes.
inline std::size_t FindLineBreak(const char* bytes, std::size_t count) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t i = 0; i < count; i += kLineBreakStep) {
    __m128i chunk;
    std::memcpy(&chunk, bytes + i, sizeof chunk);
    __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(breaks)); mask != 0) {
      return std::min(count, i + static_cast<std::size_t>(std::countr_zero(mask)));
    }
  }
  return count;
#else
  const char* end =
      std::find_if(bytes, bytes + count, [](char c) { return c == '\r' || c == '\n'; });
  return static_cast<std::size_t>(end - bytes);
#endif
}

// The LF that ends a line, given the bytes from where its text stops: there
// at once, after a CR, or further on past a lone CR or a long line's rest.
// Null when the line runs past the end of the bytes.
inline const char* LineEndAfter(const char* rest, std::size_t available) {
  if (available > 0 && rest[0] == '\n') return rest;
  if (available > 1 && rest[0] == '\r' && rest[1] == '\n') return rest + 1;
  return static_cast<const char*>(std::memchr(rest, '\n', available));
}

// For every column, a window into this table chooses either the text's byte
// (0xff) or a blank (0).
inline constexpr std::array<char, 2 * kLineFieldLength> kKeepText = [] {
  std::array<char, 2 * kLineFieldLength> keep{};
  std::fill_n(keep.begin(), kLineFieldLength, static_cast<char>(0xff));
  return keep;
}();

// Fills the field with the first `length` bytes of `text` and blanks after
// them, a whole field's length at a time: without a branch or a copy sized by
// the text, this is a few vector instructions for a line of any length.
inline void CopyText(LineField& field, const char* text, std::size_t length) {
  const char* keep = kKeepText.data() + kLineFieldLength - length;
  LineField copy;
  for (std::size_t i = 0; i < kLineFieldLength; ++i) {
    copy[i] = static_cast<char>((text[i] & keep[i]) | (' ' & ~keep[i]));
  }
  field = copy;
}

// When the `available` bytes hold a whole line, up to and including its LF,
// fills the field by the line rules (the text up to the first CR or LF, at
// most 80 characters, then blanks) and gives the number of bytes the line
// takes; otherwise 0, and the field is left as it was. A byte other than
// Ctrl-Z or NUL, the LF, follows every byte of such a line, so all of them
// are ordinary characters.
inline std::size_t TakeLine(const char* bytes, std::size_t available, LineField& field) {
  std::size_t text = FindLineBreak(bytes, std::min(available, kLineFieldLength + 1));
  const char* lf = LineEndAfter(bytes + text, available - text);
  if (lf == nullptr) return 0;
  CopyText(field, bytes, std::min(text, kLineFieldLength));
  return static_cast<std::size_t>(lf - bytes) + 1;
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_LINE_SCAN_H_
