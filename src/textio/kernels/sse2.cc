// The SSE2 kernel: four 16-byte vectors for 64 bytes. Every x86-64 processor
// has SSE2; a 32-bit x86 build compiles this file with -msse2.
#include <immintrin.h>

#include <cstdint>

#include "textio/kernels/kernels.h"
#include "textio/kernels/vector_kernel.h"
#include "textio/kernels/x86_pieces.h"

namespace zento::textio {
namespace {

// Gives VectorKernel its operations on 64 bytes; the ones on a field's last 16 bytes (Tail,
// LoadTail, TailMask) come from the base.
struct Sse2 : SseTail {
  struct Block {
    __m128i part[4];
  };
  static Block Load(const char* bytes) {
    Block block;
    for (std::size_t i = 0; i < 4; ++i) {
      // Unaligned loads, because a line may start at any byte of the input.
      block.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    }
    return block;
  }
  static std::uint64_t Mask(const Block& block, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      auto bits =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block.part[i], wanted)));
      // Part i owns bits 16 * i to 16 * i + 15, so a match in byte 5 of part 2 sets bit 37.
      // Widening to 64 bits must come before the shift, which reaches 48.
      mask |= std::uint64_t{bits} << (16 * i);
    }
    return mask;
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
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
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
    // A shift by 64 is undefined, so n = 64 returns the bits whole; n = 0 gives 0 and n = 3 keeps
    // bits 0 to 2.
    return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
  }
  static void CopyField(char* to, const char* from) {
    // Five pieces, always all 80 bytes, however short the text: both sides need that much room.
    for (std::size_t i = 0; i < kLineFieldLength; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
  }
};

}  // namespace

constinit const LineKernel kSse2Kernel = VectorKernel<Sse2>::Named("sse2");

}  // namespace zento::textio
