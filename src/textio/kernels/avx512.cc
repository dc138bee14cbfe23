// The AVX-512 kernel: AVX-512BW's comparisons give the 64-bit masks
// directly, on two 32-byte vectors (AVX-512VL) for 64 bytes; the field is
// filled in 32-byte pieces too, which the loads that read it back match.
// This file is compiled with -mavx512bw -mavx512vl -mbmi2 and runs only where
// the processor has all three (and the system keeps the vector registers).
#include <immintrin.h>

#include <cstdint>

#include "textio/kernels/vector_kernel.h"

namespace zento::textio {
namespace {

struct Avx512 {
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
    return _mm_cmpeq_epi8_mask(tail, _mm_set1_epi8(c));
  }
  static std::uint64_t Mask(const Block& block, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    return std::uint64_t{_mm256_cmpeq_epi8_mask(block.low, wanted)} |
           std::uint64_t{_mm256_cmpeq_epi8_mask(block.high, wanted)} << 32;
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
    return Mask(block, a) | Mask(block, b);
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

extern const LineKernel kAvx512Kernel;
constinit const LineKernel kAvx512Kernel = VectorKernel<Avx512>::Named("avx512");

}  // namespace zento::textio
