#include "textio/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

// x86-64 processors all have SSE2; a 32-bit x86 build runs on processors
// without it too, so there each vector path is compiled for its own
// instructions, function by function, and chosen at start (CanRun).
#if (defined(__x86_64__) && defined(__SSE2__)) || defined(__i386__)
#define ZENTO_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace zento::textio {
namespace {

// The low `n` bits (n from 0 to 64).
inline std::uint64_t LowBits(std::uint64_t bits, std::size_t n) {
  return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
}

// Eight bytes at a time, in plain C++: a byte equal to the one looked for
// becomes zero, the top bit of every zero byte is found exactly (no carry
// crosses bytes), and the eight top bits are gathered into one byte by a
// multiplication.
inline std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
  }
  return word;
}

inline std::uint64_t Spread(char c) {
  return 0x0101010101010101 * static_cast<unsigned char>(c);
}

// Bit k for each byte k of the word that equals the byte of `spread`.
inline std::uint64_t EqualBytes(std::uint64_t word, std::uint64_t spread) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  std::uint64_t x = word ^ spread;
  std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
  return (zero >> 7) * 0x0102040810204080 >> 56;
}

// The plain C++ way has its own FindLineShape below; it needs only these.
struct Portable {
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) { return LowBits(bits, n); }
  static void CopyField(char* to, const char* from) { std::memcpy(to, from, kLineFieldLength); }
};

#if ZENTO_X86_VECTORS
#if defined(__SSE2__)
#define ZENTO_SSE2
#define ZENTO_SSE2_ENTRY
#else
// flatten: the helpers are inlined into the entry points, where SSE2 may be
// used.
#define ZENTO_SSE2 __attribute__((target("sse2")))
#define ZENTO_SSE2_ENTRY ZENTO_SSE2 __attribute__((flatten))
#endif
// Each vector way of doing the scans offers the same operations on 64 bytes
// at a time: load them, tell which of them equal a character (bit i for byte
// i), keep the low bits of a mask, and copy a field's length.
struct Sse2 {
  struct Block {
    __m128i part[4];
  };
  ZENTO_SSE2 static Block Load(const char* bytes) {
    Block block;
    for (std::size_t i = 0; i < 4; ++i) {
      block.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    }
    return block;
  }
  ZENTO_SSE2 static std::uint64_t Mask(const Block& block, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      auto bits =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.part[i], wanted)));
      mask |= std::uint64_t{bits} << (16 * i);
    }
    return mask;
  }
  ZENTO_SSE2 static std::uint64_t MaskEither(const Block& block, char a, char b) {
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      __m128i either =
          _mm_or_si128(_mm_cmpeq_epi8(block.part[i], first), _mm_cmpeq_epi8(block.part[i], second));
      mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(either))} << (16 * i);
    }
    return mask;
  }
  ZENTO_SSE2 static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
    return LowBits(bits, n);
  }
  ZENTO_SSE2 static void CopyField(char* to, const char* from) {
    for (std::size_t i = 0; i < kLineFieldLength; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
  }
};

#define ZENTO_AVX2 __attribute__((target("avx2,bmi2")))
struct Avx2 {
  struct Block {
    __m256i low;
    __m256i high;
  };
  ZENTO_AVX2 static Block Load(const char* bytes) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))};
  }
  ZENTO_AVX2 static std::uint64_t Mask(const Block& block, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    auto low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block.low, wanted)));
    auto high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block.high, wanted)));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  ZENTO_AVX2 static std::uint64_t MaskEither(const Block& block, char a, char b) {
    const __m256i first = _mm256_set1_epi8(a);
    const __m256i second = _mm256_set1_epi8(b);
    auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block.low, first), _mm256_cmpeq_epi8(block.low, second))));
    auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block.high, first), _mm256_cmpeq_epi8(block.high, second))));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  ZENTO_AVX2 static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
#if defined(__x86_64__)
    return _bzhi_u64(bits, static_cast<unsigned>(n));
#else
    return LowBits(bits, n);  // 32-bit x86 has no 64-bit BZHI
#endif
  }
  ZENTO_AVX2 static void CopyField(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64)));
  }
};
#endif

// For every column, a window into this table chooses either the text's byte
// (0xff) or a blank (0).
constexpr std::array<char, 2 * kLineFieldLength> kKeepText = [] {
  std::array<char, 2 * kLineFieldLength> keep{};
  std::fill_n(keep.begin(), kLineFieldLength, static_cast<char>(0xff));
  return keep;
}();

// Fills the field with the first `length` of a field's length of bytes and
// blanks after them: a few vector instructions, where a copy and a fill sized
// by the text would be two calls.
inline void FillField(LineField& field, const char* bytes, std::size_t length) {
  const char* keep = kKeepText.data() + kLineFieldLength - length;
  for (std::size_t i = 0; i < kLineFieldLength; ++i) {
    field[i] = static_cast<char>((bytes[i] & keep[i]) | (' ' & ~keep[i]));
  }
}

// The number columns and the blank after them, as the eight bytes of a word
// that is stored with each listing line (its last byte is overwritten by the
// text). The units digit is counted up in the word itself; a carry, one line
// in ten, is counted through the digits in place.
class NumberWord {
 public:
  explicit NumberWord(const std::array<char, kNumberColumns>& columns) {
    std::array<char, 8> bytes;
    std::memcpy(bytes.data(), columns.data(), kNumberColumns);
    bytes[kNumberColumns] = ' ';
    bytes[kNumberColumns + 1] = ' ';
    std::memcpy(&word_, bytes.data(), sizeof word_);
  }

  // To the columns of `count`, the number of the line after the last one.
  void Advance(std::int32_t count) {
    if (count >= 1000000) {
      if (count == 1000000) SetColumns("******");
      return;
    }
    if (((word_ >> kUnitsShift) & 0xff) != '9') {
      word_ += std::uint64_t{1} << kUnitsShift;
      return;
    }
    std::array<char, 8> bytes = Bytes();
    std::size_t i = kNumberColumns - 1;
    while (bytes[i] == '9') bytes[i--] = '0';
    bytes[i] = bytes[i] == ' ' ? '1' : static_cast<char>(bytes[i] + 1);
    std::memcpy(&word_, bytes.data(), sizeof word_);
  }

  void Store(char* to) const { std::memcpy(to, &word_, sizeof word_); }
  std::array<char, 8> Bytes() const {
    std::array<char, 8> bytes;
    std::memcpy(bytes.data(), &word_, sizeof word_);
    return bytes;
  }

 private:
  static constexpr unsigned kUnitsShift =
      std::endian::native == std::endian::little ? 8 * (kNumberColumns - 1) : 16;
  void SetColumns(const char* columns) {
    std::array<char, 8> bytes = Bytes();
    std::memcpy(bytes.data(), columns, kNumberColumns);
    std::memcpy(&word_, bytes.data(), sizeof word_);
  }
  std::uint64_t word_ = 0;
};

// The common line, as the fast paths take it: only where the line rules leave no
// choice, in one of two shapes:
// - its first CR or LF stands within its first 81 bytes and is an LF or the
//   CR of a CR LF: the text before it, at most 80 characters, is what
//   ReadLine stores, and the line ends at that LF;
// - its first 80 bytes hold no CR or LF and its first LF stands within the
//   window: ReadLine stores those 80 characters and drops the rest up to that
//   LF (the card lines of 73 to 80 columns and a comment after them).
// Everything else (a lone CR in the text, a line that runs past the window)
// is left to ReadLine, which defines the rules.
struct LineShape {
  std::size_t text;            // the length of what ReadLine stores
  std::size_t end;             // where its LF stands
  std::uint64_t other;         // the bytes of the first 64 that are not blanks
  std::uint64_t other_beyond;  // the same of the next 64, where the text reaches them
};

// Finds the shape of the line at `in`, which has a window's bytes in front of
// it; false when it is not a common line.
template <class V>
inline bool FindLineShape(const char* in, LineShape& shape) {
  typename V::Block front = V::Load(in);
  std::uint64_t breaks = V::MaskEither(front, '\r', '\n');
  shape.other = ~V::Mask(front, ' ');
  shape.other_beyond = 0;
  if (breaks != 0) {
    shape.text = static_cast<std::size_t>(std::countr_zero(breaks));
    shape.end = shape.text;
  } else {
    typename V::Block back = V::Load(in + 64);
    std::uint64_t later = V::MaskEither(back, '\r', '\n');
    if (later == 0) return false;
    shape.text = 64 + static_cast<std::size_t>(std::countr_zero(later));
    shape.end = shape.text;
    shape.other_beyond = ~V::Mask(back, ' ');
    if (shape.text >= kLineFieldLength) {
      // A long line: the field takes its first 80 characters, and the line
      // ends at its first LF, whatever stands before it.
      std::uint64_t lf = V::Mask(back, '\n');
      if (lf == 0) return false;
      shape.text = kLineFieldLength;
      shape.end = 64 + static_cast<std::size_t>(std::countr_zero(lf));
    }
  }
  // The text's end is an LF, or a CR that must be followed by one: else a
  // lone CR, whose line ReadLine takes.
  if (shape.text < kLineFieldLength && in[shape.text] == '\r') {
    if (in[shape.text + 1] != '\n') return false;
    shape.end = shape.text + 1;
  }
  return true;
}

// The same in plain C++, a word at a time and only as far as the line goes:
// whole masks of the window would cost more than the line itself.
template <>
inline bool FindLineShape<Portable>(const char* in, LineShape& shape) {
  const std::uint64_t blanks = Spread(' ');
  const std::uint64_t crs = Spread('\r');
  const std::uint64_t lfs = Spread('\n');
  std::array<std::uint64_t, 2> other{};
  std::size_t at = 0;
  for (; at < kLineFieldLength; at += 8) {
    std::uint64_t word = LoadWord(in + at);
    other[at / 64] |= (~EqualBytes(word, blanks) & 0xff) << (at % 64);
    if (std::uint64_t breaks = EqualBytes(word, crs) | EqualBytes(word, lfs); breaks != 0) {
      shape.text = at + static_cast<std::size_t>(std::countr_zero(breaks));
      break;
    }
  }
  shape.other = other[0];
  shape.other_beyond = other[1];
  if (at == kLineFieldLength) {
    // A long line: the field takes its first 80 characters, and the line
    // ends at its first LF, whatever stands before it.
    for (; at < kListingWindow; at += 8) {
      if (std::uint64_t lf = EqualBytes(LoadWord(in + at), lfs); lf != 0) {
        shape.text = kLineFieldLength;
        shape.end = at + static_cast<std::size_t>(std::countr_zero(lf));
        return true;
      }
    }
    return false;
  }
  shape.end = shape.text;
  if (in[shape.text] == '\r') {
    if (in[shape.text + 1] != '\n') return false;
    shape.end = shape.text + 1;
  }
  return true;
}

// The listing's fast path: the common lines one after another, each listed
// as it is found.
//
// Per line: two or four vector loads of the window, three masks (CR or LF,
// blank), a bit scan for the text's end and one for its trimmed length, one
// fixed copy of a field's length and three small stores. Nothing depends on
// the line's length but the one branch for a text past 64 characters.
template <class V>
inline bool ListLinesWith(ListingRun& run, LineField& field) {
  const char* in = run.in;
  const char* const in_end = run.in_end;
  char* out = run.out;
  char* const out_end = run.out_end;
  std::int32_t count = run.count;
  const std::int32_t last = run.last;
  NumberWord number(run.number);
  const char* last_line = nullptr;
  std::size_t last_text = 0;
  constexpr std::size_t kText = kNumberColumns + 1;
  while (count < last && static_cast<std::size_t>(in_end - in) >= kListingWindow &&
         static_cast<std::size_t>(out_end - out) >= kListingRoom) {
    LineShape shape;
    if (!FindLineShape<V>(in, shape)) break;
    std::size_t text = shape.text;
    std::size_t end = shape.end;
    std::size_t listed = std::min(text, kListedColumns);
    std::uint64_t beyond = listed > 64 ? V::Low(shape.other_beyond, listed - 64) : 0;
    std::size_t trimmed =
        beyond != 0 ? 128 - static_cast<std::size_t>(std::countl_zero(beyond))
                    : 64 - static_cast<std::size_t>(std::countl_zero(V::Low(shape.other, listed)));
    ++count;
    number.Advance(count);
    number.Store(out);
    V::CopyField(out + kText, in);
    out[kText] = trimmed == 0 ? ' ' : in[0];  // an empty text is written as one blank
    std::size_t written = std::max<std::size_t>(trimmed, 1);
    out[kText + written] = '\r';
    out[kText + written + 1] = '\n';
    out += kText + written + 2;
    last_line = in;
    last_text = text;
    in += end + 1;
  }
  if (last_line == nullptr) return false;
  run.in = in;
  run.out = out;
  run.count = count;
  std::array<char, 8> columns = number.Bytes();
  std::memcpy(run.number.data(), columns.data(), kNumberColumns);
  FillField(field, last_line, last_text);
  return true;
}

// ReadLine's fast path: the common line read into the field.
template <class V>
inline std::size_t TakeLineWith(const char* bytes, LineField& field) {
  LineShape shape;
  if (!FindLineShape<V>(bytes, shape)) return 0;
  FillField(field, bytes, shape.text);
  return shape.end + 1;
}

// The plain reading of an error-file line, as FindNumberField has always
// read it; also the portable path.
ErrorLineParts ScanErrorLinePlainly(const LineField& line) {
  std::string_view text(line.data(), line.size());
  ErrorLineParts parts{WrittenLength(line), line.size(), line.size()};
  std::size_t marker = text.find(".FOR(");
  if (marker == std::string_view::npos) return parts;
  parts.marker = marker;
  parts.close = std::min(text.find(')', marker), line.size());
  return parts;
}

#if ZENTO_X86_VECTORS
// The 80 bytes of a field as two 64-bit masks that overlap by 48 bytes: the
// second one's top 16 bits are columns 65 to 80.
struct FieldMask {
  std::uint64_t low;
  std::uint64_t high;  // columns 65 to 80 in bits 0 to 15
};

template <class V>
inline FieldMask MaskField(const typename V::Block& front, const typename V::Block& back, char c) {
  return {V::Mask(front, c), V::Mask(back, c) >> 48};
}

// The first set column at or after `from` (0 to 79), or 80.
inline std::size_t FirstFrom(FieldMask m, std::size_t from) {
  std::uint64_t low = from >= 64 ? 0 : m.low & (~std::uint64_t{0} << from);
  if (low != 0) return static_cast<std::size_t>(std::countr_zero(low));
  std::uint64_t high = m.high & (from <= 64 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (from - 64));
  return high != 0 ? 64 + static_cast<std::size_t>(std::countr_zero(high)) : kLineFieldLength;
}

template <class V>
inline ErrorLineParts ScanErrorLineWith(const LineField& line) {
  typename V::Block front = V::Load(line.data());
  typename V::Block back = V::Load(line.data() + 16);
  FieldMask blank = MaskField<V>(front, back, ' ');
  std::uint64_t other_high = ~blank.high & 0xffff;
  std::size_t trimmed = other_high != 0
                            ? 128 - static_cast<std::size_t>(std::countl_zero(other_high))
                            : 64 - static_cast<std::size_t>(std::countl_zero(~blank.low));
  // A ".FOR(" begins at a full stop, and a line holds few of them: each is
  // compared whole, from the first on.
  ErrorLineParts parts{std::max<std::size_t>(trimmed, 1), kLineFieldLength, kLineFieldLength};
  constexpr std::string_view kMarker = ".FOR(";
  FieldMask stops = MaskField<V>(front, back, '.');
  for (std::size_t at = FirstFrom(stops, 0); at + kMarker.size() <= kLineFieldLength;
       at = FirstFrom(stops, at + 1)) {
    if (std::memcmp(line.data() + at, kMarker.data(), kMarker.size()) == 0) {
      parts.marker = at;
      parts.close = FirstFrom(MaskField<V>(front, back, ')'), at);
      break;
    }
  }
  return parts;
}

ZENTO_SSE2_ENTRY bool ListLinesSse2(ListingRun& run, LineField& field) {
  return ListLinesWith<Sse2>(run, field);
}
ZENTO_SSE2_ENTRY std::size_t TakeLineSse2(const char* bytes, LineField& field) {
  return TakeLineWith<Sse2>(bytes, field);
}
ZENTO_SSE2_ENTRY ErrorLineParts ScanErrorLineSse2(const LineField& line) {
  return ScanErrorLineWith<Sse2>(line);
}
// flatten: the helpers above are inlined here, where AVX2 may be used.
ZENTO_AVX2 __attribute__((flatten)) bool ListLinesAvx2(ListingRun& run, LineField& field) {
  return ListLinesWith<Avx2>(run, field);
}
ZENTO_AVX2 __attribute__((flatten)) std::size_t TakeLineAvx2(const char* bytes, LineField& field) {
  return TakeLineWith<Avx2>(bytes, field);
}
ZENTO_AVX2 __attribute__((flatten)) ErrorLineParts ScanErrorLineAvx2(const LineField& line) {
  return ScanErrorLineWith<Avx2>(line);
}
#endif

bool ListLinesPortably(ListingRun& run, LineField& field) {
  return ListLinesWith<Portable>(run, field);
}
std::size_t TakeLinePortably(const char* bytes, LineField& field) {
  return TakeLineWith<Portable>(bytes, field);
}

struct Scans {
  VectorPath path;
  bool (*list_lines)(ListingRun&, LineField&);
  std::size_t (*take_line)(const char*, LineField&);
  ErrorLineParts (*scan_error_line)(const LineField&);
};

bool CanRun(VectorPath path) {
#if ZENTO_X86_VECTORS
  if (path == VectorPath::kAvx2) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  }
#if !defined(__SSE2__)
  if (path == VectorPath::kSse2) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
  }
#endif
  return true;
#else
  return path == VectorPath::kPortable;
#endif
}

Scans ScansFor(VectorPath path) {
  switch (path) {
#if ZENTO_X86_VECTORS
    case VectorPath::kAvx2:
      return {path, ListLinesAvx2, TakeLineAvx2, ScanErrorLineAvx2};
    case VectorPath::kSse2:
      return {path, ListLinesSse2, TakeLineSse2, ScanErrorLineSse2};
#endif
    default:
      return {VectorPath::kPortable, ListLinesPortably, TakeLinePortably, ScanErrorLinePlainly};
  }
}

VectorPath ChosenPath() {
  if (CanRun(VectorPath::kAvx2)) return VectorPath::kAvx2;
  if (CanRun(VectorPath::kSse2)) return VectorPath::kSse2;
  return VectorPath::kPortable;
}

// Chosen before main, so that a scan pays no check of whether it has been.
Scans active = ScansFor(ChosenPath());

}  // namespace

VectorPath ActiveVectorPath() {
  return active.path;
}

bool UseVectorPath(VectorPath path) {
  if (!CanRun(path)) return false;
  active = ScansFor(path);
  return true;
}

bool ListLines(ListingRun& run, LineField& field) {
  return active.list_lines(run, field);
}

std::size_t TakeLine(const char* bytes, LineField& field) {
  return active.take_line(bytes, field);
}

ErrorLineParts ScanErrorLine(const LineField& line) {
  return active.scan_error_line(line);
}

}  // namespace zento::textio
