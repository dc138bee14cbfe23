// Finding where the text of a line stops: at its first CR or LF.
#ifndef ZENTO_TEXTIO_LINE_BREAK_H_
#define ZENTO_TEXTIO_LINE_BREAK_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zento::textio {

// FindLineBreak reads this many bytes at a time, so the bytes it is given
// must be followed by as many readable ones.
inline constexpr std::size_t kLineBreakStep = 16;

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

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_LINE_BREAK_H_
