// The portable kernel, for a processor without a vector kernel of its own:
// the vector kernels' reading done eight bytes at a time in a machine word,
// each comparison a few word operations, and each scan stopping at the word
// that holds what it looks for. It needs no instructions beyond the plain
// ones, so every build has it and every processor runs it, last in the table.
//
// Instructions of a whole run (callgrind), bench/generate.py's inputs of
// 400,000 lines, x86-64, g++ 12 -O3: this kernel, a kernel that takes no
// line (so that ReadLine's general path reads every one) with this kernel's
// field scan, and the earlier kernel that read a byte at a time:
//
//   case                     this kernel   no line taken   a byte at a time
//   base (message every 50)      94 M          348 M            630 M
//   message on every line       433 M          542 M           1747 M
//   echo-heavy                  199 M          235 M           1508 M
//
// Driven by the loops every kernel shares (kernel_loops.h), which echo a
// line from the block and end a laid-out line without a branch, it runs
// 0.906, 0.917 and 0.950 of the instructions it ran with loops of its own
// (200,000 lines, the same three cases: 41.3 M, 188.9 M, 84.8 M), and took
// 0.953, 0.964 and 0.977 of their CPU time (21 alternating pairs, 8,000,000
// lines, 4,000,000 with a message on every line, load average 2).
//
// cmake -DZENTO_LINE_KERNEL=portable builds a zento that starts with it, for
// valgrind --tool=callgrind to count again.
//
// Like the vector kernels it uses no function of the standard library's
// (vector_kernel.h tells why), so its object holds none of their copies.
#include <cstddef>
#include <cstdint>

#include "textio/kernels/kernel_loops.h"
#include "textio/kernels/kernels.h"

namespace zento::textio {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
constexpr std::uint64_t kHigh = 0x8080808080808080;
constexpr std::size_t kWord = 8;

// The eight bytes from `bytes` on, byte i of them as byte i of the word
// counted from its low end, on either byte order.
std::uint64_t Word(const char* bytes) {
  std::uint64_t word;
  __builtin_memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The high bit of each byte of `word` that is 0, and no other bit: the low
// seven bits of each byte are added up without a carry into the next, so no
// byte's answer depends on another's.
std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}
// The high bit of each byte that is `c`.
std::uint64_t Equal(std::uint64_t word, char c) {
  return ZeroBytes(word ^ (kOnes * static_cast<unsigned char>(c)));
}
// The first and the last byte whose high bit is set in `bits` (not 0).
std::size_t FirstByte(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits)) / kWord;
}
std::size_t LastByte(std::uint64_t bits) {
  return (63 - static_cast<std::size_t>(__builtin_clzll(bits))) / kWord;
}

// The first of `c` from byte `from` on, looking no further than byte `limit`
// (a multiple of 8, which every word up to it may be read to); `limit` when
// there is none.
std::size_t FindFrom(const char* bytes, char c, std::size_t from, std::size_t limit) {
  std::size_t at = from / kWord * kWord;
  std::uint64_t hits = Equal(Word(bytes + at), c) & (~std::uint64_t{0} << (8 * (from - at)));
  while (hits == 0) {
    at += kWord;
    if (at >= limit) return limit;
    hits = Equal(Word(bytes + at), c);
  }
  return at + FirstByte(hits);
}

// The first CR or LF within the first 80 bytes, or 80.
std::size_t FirstBreak(const char* in) {
  for (std::size_t at = 0; at < kLineFieldLength; at += kWord) {
    std::uint64_t word = Word(in + at);
    if (std::uint64_t hits = Equal(word, '\r') | Equal(word, '\n'); hits != 0) {
      return at + FirstByte(hits);
    }
  }
  return kLineFieldLength;
}

// The trimmed length of the first `n` bytes, from the back: most lines end
// with their last character.
std::size_t Trimmed(const char* text, std::size_t n) {
  for (; n >= kWord; n -= kWord) {
    std::uint64_t other = ~Equal(Word(text + n - kWord), ' ') & kHigh;
    if (other != 0) return n - kWord + LastByte(other) + 1;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// The searcher the loops that every kernel shares (kernel_loops.h) drive.
struct Portable {
  // The shape of the line at `in`, which has a window's bytes in front of it;
  // false when it is not a common line.
  static bool FindShape(const char* in, std::size_t columns, LineShape& shape) {
    std::size_t text = FirstBreak(in);
    std::size_t end = text;
    if (text == kLineFieldLength) {
      // A long line: the field takes its first 80 characters, and the line
      // ends at its first LF, whatever stands before it.
      end = FindFrom(in, '\n', kLineFieldLength, kLineReach);
      if (end >= kLineReach) return false;
    } else if (in[text] == '\r') {
      // A CR ends the text; the line is a common one when an LF follows it.
      if (in[text + 1] != '\n') return false;
      end = text + 1;
    }
    shape.text = static_cast<std::uint16_t>(text);
    shape.end = static_cast<std::uint16_t>(end);
    shape.trimmed = static_cast<std::uint16_t>(Trimmed(in, text < columns ? text : columns));
    return true;
  }

  // Each column takes either the text's byte or a blank, as a window into
  // kKeepText chooses, a word at a time.
  static void Fill(char* field, const char* in, std::size_t text) {
    const char* keep = kKeepText.bytes + kLineFieldLength - text;
    for (std::size_t i = 0; i < kLineFieldLength; i += kWord) {
      std::uint64_t bytes;
      std::uint64_t kept;
      __builtin_memcpy(&bytes, in + i, kWord);
      __builtin_memcpy(&kept, keep + i, kWord);
      bytes = (bytes & kept) | (kOnes * ' ' & ~kept);
      __builtin_memcpy(field + i, &bytes, kWord);
    }
  }

  // Each place where the text's first character stands is compared whole.
  [[gnu::aligned(64)]] static FieldParts FindParts(const char* field, const char* text,
                                                   std::size_t length, char after) {
    std::size_t trimmed = Trimmed(field, kLineFieldLength);
    FieldParts parts{WrittenFromTrimmed(trimmed), kLineFieldLength, kLineFieldLength};
    for (std::size_t word = 0; word < kLineFieldLength; word += kWord) {
      for (std::uint64_t starts = Equal(Word(field + word), text[0]); starts != 0;
           starts &= starts - 1) {
        std::size_t at = word + FirstByte(starts);
        if (at + length > kLineFieldLength) return parts;
        std::size_t same = 1;  // the first characters are known to be the same
        while (same < length && field[at + same] == text[same]) ++same;
        if (same == length) {
          parts.text = at;
          parts.after = FindFrom(field, after, at, kLineFieldLength);
          return parts;
        }
      }
    }
    return parts;
  }

  static void CopyField(char* to, const char* from) {
    __builtin_memcpy(to, from, kLineFieldLength);
  }

  // The line's parts, found in its field, filled for them.
  static bool ScanLine(const char* in, const LineShape& shape, char* field, FieldParts& parts) {
    Fill(field, in, shape.text);
    parts = FindParts(field, kMessageMarker, kMessageMarkerLength, kNumberFieldEnd);
    return true;
  }
};

}  // namespace

constinit const LineKernel kPortableKernel = KernelLoops<Portable>::Named("portable");

}  // namespace zento::textio
