#include "textio/utf16.h"

namespace zento::textio {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 form of a character that is no surrogate, at `to`; its length.
std::size_t Encode(char32_t character, char* to) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (character < 0x80) {
    to[0] = byte(character);
    return 1;
  }
  if (character < 0x800) {
    to[0] = byte(0xC0 | character >> 6);
    to[1] = byte(0x80 | (character & 0x3F));
    return 2;
  }
  if (character < 0x10000) {
    to[0] = byte(0xE0 | character >> 12);
    to[1] = byte(0x80 | (character >> 6 & 0x3F));
    to[2] = byte(0x80 | (character & 0x3F));
    return 3;
  }
  to[0] = byte(0xF0 | character >> 18);
  to[1] = byte(0x80 | (character >> 12 & 0x3F));
  to[2] = byte(0x80 | (character >> 6 & 0x3F));
  to[3] = byte(0x80 | (character & 0x3F));
  return 4;
}

// Copies the code units at `from` that are ASCII, up to `count` of them and
// up to the first that is not, one byte each to `to`; how many it copied.
// Four at a time where it can. bench/generate.py's fortran file of
// 1,000,000 lines in UTF-16 as the error file, all of it shown on the
// console, against the same file in UTF-8 (callgrind; CPU time the median
// of 5 runs of perf stat -r 10, load 6 on 15 cores):
//
//                     instructions   CPU time
//   UTF-8             284 M          34 ms
//   a unit at a time  832 M          80 ms
//   four at a time    496 M          43 ms
std::size_t CopyAscii(const unsigned char* from, std::size_t count, char* to, bool little) {
  // The bits that are 0 in four ASCII code units, laid out as their bytes
  // come: the high byte and the top bit of the low one.
  constexpr unsigned char kLittle[8] = {0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF};
  constexpr unsigned char kBig[8] = {0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80};
  std::uint64_t not_ascii;
  std::memcpy(&not_ascii, little ? kLittle : kBig, sizeof not_ascii);
  const std::size_t low = little ? 0 : 1;
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    std::uint64_t word;
    std::memcpy(&word, from + 2 * k, sizeof word);
    if ((word & not_ascii) != 0) break;
    for (std::size_t j = 0; j < 4; ++j) to[k + j] = static_cast<char>(from[2 * (k + j) + low]);
  }
  for (; k < count; ++k) {
    unsigned char first = from[2 * k];
    unsigned char second = from[2 * k + 1];
    unsigned char high = little ? second : first;
    unsigned char low_byte = little ? first : second;
    if (high != 0 || low_byte >= 0x80) break;
    to[k] = static_cast<char>(low_byte);
  }
  return k;
}

}  // namespace

std::optional<ByteOrder> Utf16Mark(std::span<const char> first) {
  if (first.size() < 2) return std::nullopt;
  if (first[0] == '\xff' && first[1] == '\xfe') return ByteOrder::kLittleEndian;
  if (first[0] == '\xfe' && first[1] == '\xff') return ByteOrder::kBigEndian;
  return std::nullopt;
}

void Utf16Decoder::Put(Sink& sink, char32_t character) {
  char bytes[4];
  std::size_t length = Encode(character, bytes);
  std::size_t fits = owes() ? 0 : std::min(length, sink.out.size() - sink.made);
  std::memcpy(sink.out.data() + sink.made, bytes, fits);
  sink.made += fits;
  std::memcpy(owed_.data() + owed_to_, bytes + fits, length - fits);
  owed_to_ += length - fits;
}

void Utf16Decoder::GiveOwed(Sink& sink) {
  std::size_t count = std::min(owed_to_ - owed_from_, sink.out.size() - sink.made);
  std::memcpy(sink.out.data() + sink.made, owed_.data() + owed_from_, count);
  sink.made += count;
  owed_from_ += count;
  if (owed_from_ == owed_to_) owed_from_ = owed_to_ = 0;
}

Utf16Decoder::Progress Utf16Decoder::Decode(std::span<const char> in, std::span<char> out) {
  Sink sink{out, 0};
  GiveOwed(sink);
  const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
  const bool little = order_ == ByteOrder::kLittleEndian;
  auto unit = [little](unsigned char first, unsigned char second) -> char32_t {
    return little ? (char32_t{second} << 8 | first) : (char32_t{first} << 8 | second);
  };
  std::size_t i = 0;
  while (!owes() && sink.made < out.size()) {
    // Most text is ASCII: one byte for each code unit, as long as nothing
    // is held.
    if (!byte_held_ && high_ == 0) {
      std::size_t count = std::min((in.size() - i) / 2, out.size() - sink.made);
      std::size_t k = CopyAscii(bytes + i, count, out.data() + sink.made, little);
      i += 2 * k;
      sink.made += k;
      if (sink.made == out.size()) break;
    }
    char32_t next;
    if (byte_held_) {
      if (i == in.size()) break;
      next = unit(held_byte_, bytes[i++]);
      byte_held_ = false;
    } else if (in.size() - i >= 2) {
      next = unit(bytes[i], bytes[i + 1]);
      i += 2;
    } else {
      if (i < in.size()) {
        held_byte_ = bytes[i++];
        byte_held_ = true;
      }
      break;
    }
    if (high_ != 0) {
      if (IsLowSurrogate(next)) {
        Put(sink, 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (next - 0xDC00));
        high_ = 0;
        continue;
      }
      Put(sink, kReplacement);
      high_ = 0;
    }
    if (IsHighSurrogate(next)) {
      high_ = static_cast<char16_t>(next);
    } else {
      Put(sink, IsLowSurrogate(next) ? kReplacement : next);
    }
  }
  return {i, sink.made};
}

std::size_t Utf16Decoder::Finish(std::span<char> out) {
  Sink sink{out, 0};
  GiveOwed(sink);
  if (owes()) return sink.made;
  if (high_ != 0) {
    high_ = 0;
    Put(sink, kReplacement);
  }
  if (byte_held_) {
    byte_held_ = false;
    Put(sink, kReplacement);
  }
  return sink.made;
}

}  // namespace zento::textio
