// The AVX2 kernel: two 32-byte vectors for 64 bytes. This file is compiled
// with -mavx2 -mbmi -mbmi2 -mlzcnt -mpopcnt and runs only where the processor has
// them all.
#include <immintrin.h>

#include <cstdint>

#include "textio/kernels/kernels.h"
#include "textio/kernels/vector_kernel.h"
#include "textio/kernels/x86_pieces.h"

namespace zento::textio {
namespace {

struct Avx2 : Avx256Pieces {
  static std::uint64_t Mask(const Block& block, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    // The cast to unsigned matters: a match on byte 31 makes the int from movemask negative, and
    // widening that would set bits 32 to 63 as well.
    auto low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block.low, wanted)));
    auto high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block.high, wanted)));
    // Each half is widened before the shift, as shifting 32 bits by 32 is undefined; a match on
    // byte 5 of high becomes bit 37.
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  static std::uint64_t BlankOrCrMask(const Block& block) {
    Block stand_ins = BlankOrCrStandIns(block);
    auto low = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(block.low, stand_ins.low)));
    auto high = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(block.high, stand_ins.high)));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  static std::uint64_t TailBlankOrCrMask(const Tail& tail) {
    // Sixteen bytes give bits 0 to 15; the rest are 0.
    return static_cast<std::uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(tail, TailBlankOrCrStandIns(tail))));
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
    const __m256i first = _mm256_set1_epi8(a);
    const __m256i second = _mm256_set1_epi8(b);
    // The two comparisons are joined while still vectors, so each half needs one movemask.
    auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block.low, first), _mm256_cmpeq_epi8(block.low, second))));
    auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block.high, first), _mm256_cmpeq_epi8(block.high, second))));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
};

}  // namespace

// constinit rules out start-up code, which would be compiled with this file's flags and run on
// processors without AVX2.
constinit const LineKernel kAvx2Kernel = VectorKernel<Avx2>::Named("avx2");

}  // namespace zento::textio
