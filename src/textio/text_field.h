// Fixed-length text fields: a fixed number of characters, padded with blanks.
#ifndef ZENTO_TEXTIO_TEXT_FIELD_H_
#define ZENTO_TEXTIO_TEXT_FIELD_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zento::textio {

template <std::size_t N>
using TextField = std::array<char, N>;

// Both input files are read into fields of this length.
inline constexpr std::size_t kLineFieldLength = 80;
using LineField = TextField<kLineFieldLength>;

// Puts `text` into the field: cut to its length or padded with blanks.
template <std::size_t N>
void FillField(TextField<N>& field, std::string_view text) {
  std::size_t n = std::min(text.size(), N);
  std::copy_n(text.data(), n, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}

// The characters up to and including the last one that is not a blank; a tab
// or any other character counts as non-blank. Most of a short line's field is
// padding, so the blanks are passed over eight at a time.
inline std::size_t TrimmedLength(const char* text, std::size_t length) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  while (length >= sizeof kBlanks) {
    std::uint64_t word;
    std::memcpy(&word, text + length - sizeof word, sizeof word);
    if (std::uint64_t other = word ^ kBlanks; other != 0) {
      // The blanks after the last other character are the high-order bytes of
      // the word on a little-endian machine, the low-order ones otherwise.
      int blank_bits = std::endian::native == std::endian::little ? std::countl_zero(other)
                                                                  : std::countr_zero(other);
      return length - static_cast<std::size_t>(blank_bits) / 8;
    }
    length -= sizeof word;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// What is written of a field of that trimmed length: at least one
// character, so that a blank field still yields one blank, chosen without a
// branch (the kernels lay out a line's end with none). The line kernels use
// it too, always inlined, so that no copy compiled with their flags can
// stand in for another caller's.
[[gnu::always_inline]] inline constexpr std::size_t WrittenFromTrimmed(std::size_t trimmed) {
  return trimmed + std::size_t{trimmed == 0};
}

// What is written of a field.
inline std::size_t WrittenLength(const char* text, std::size_t length) {
  return WrittenFromTrimmed(TrimmedLength(text, length));
}

template <std::size_t N>
std::size_t WrittenLength(const TextField<N>& field) {
  return WrittenLength(field.data(), N);
}

// The text with its leading and trailing blanks removed. (The view is made
// from its place, not by substr, whose range check can throw: see "The
// Linux program's start" in doc/performance.md.)
inline std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return {text.data() + first, TrimmedLength(text.data(), text.size()) - first};
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_TEXT_FIELD_H_
