// The AVX2 kernel: two 32-byte vectors for 64 bytes. This file is compiled
// with -mavx2 -mbmi2 and runs only where the processor has both.
#include <immintrin.h>

#include <cstdint>

#include "textio/kernels/vector_kernel.h"

namespace zento::textio {
namespace {

struct Avx2 {
  struct Block {
    __m256i low;
    __m256i high;
  };
  static Block Load(const char* bytes) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))};
  }
  using Tail = __m128i;
  static Tail LoadTail(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static std::uint64_t TailMask(const Tail& tail, char c) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, _mm_set1_epi8(c))));
  }
  static std::uint64_t Mask(const Block& block, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    auto low =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block.low, wanted)));
    auto high =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block.high, wanted)));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
    const __m256i first = _mm256_set1_epi8(a);
    const __m256i second = _mm256_set1_epi8(b);
    auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block.low, first), _mm256_cmpeq_epi8(block.low, second))));
    auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(block.high, first), _mm256_cmpeq_epi8(block.high, second))));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
#ifdef __x86_64__
    return _bzhi_u64(bits, static_cast<unsigned>(n));
#else  // 32-bit x86 has BZHI for 32-bit words only
    return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
#endif
  }
  static void CopyField(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64)));
  }
};

}  // namespace

extern const LineKernel kAvx2Kernel;
constinit const LineKernel kAvx2Kernel = VectorKernel<Avx2>::Named("avx2");

}  // namespace zento::textio
