// The AVX-512 kernel: one 64-byte vector for 64 bytes, whose comparisons give
// the 64-bit masks directly. This file is compiled with -mavx512bw -mbmi2 and
// runs only where the processor has both (and the system keeps the vector
// registers).
#include <immintrin.h>

#include <cstdint>

#include "textio/kernels/vector_kernel.h"

namespace zento::textio {
namespace {

struct Avx512 {
  using Block = __m512i;
  static Block Load(const char* bytes) { return _mm512_loadu_si512(bytes); }
  static std::uint64_t Mask(const Block& block, char c) {
    return _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(c));
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
    return _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(a)) |
           _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(b));
  }
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
#ifdef __x86_64__
    return _bzhi_u64(bits, static_cast<unsigned>(n));
#else  // 32-bit x86 has BZHI for 32-bit words only
    return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
#endif
  }
  static void CopyField(char* to, const char* from) {
    _mm512_storeu_si512(to, _mm512_loadu_si512(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64)));
  }
};

}  // namespace

extern const LineKernel kAvx512Kernel;
constinit const LineKernel kAvx512Kernel = VectorKernel<Avx512>::Named("avx512");

}  // namespace zento::textio
