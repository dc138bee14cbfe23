// The AVX-512 kernel: AVX-512BW's comparisons give the 64-bit masks
// directly, on two 32-byte vectors (AVX-512VL) for 64 bytes; the field is
// filled in 32-byte pieces too, which the loads that read it back match.
// This file is compiled with -mavx512bw -mavx512vl -mbmi -mbmi2 -mlzcnt -mpopcnt and
// runs only where the processor has them all (and the system keeps the
// vector registers).
#include <immintrin.h>

#include <cstdint>

#include "textio/kernels/kernels.h"
#include "textio/kernels/vector_kernel.h"
#include "textio/kernels/x86_pieces.h"

namespace zento::textio {
namespace {

struct Avx512 : Avx256Pieces {
  static std::uint64_t TailMask(const Tail& tail, char c) {
    return _mm_cmpeq_epi8_mask(tail, _mm_set1_epi8(c));
  }
  static std::uint64_t Mask(const Block& block, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    return std::uint64_t{_mm256_cmpeq_epi8_mask(block.low, wanted)} |
           std::uint64_t{_mm256_cmpeq_epi8_mask(block.high, wanted)} << 32;
  }
  static std::uint64_t BlankOrCrMask(const Block& block) {
    Block stand_ins = BlankOrCrStandIns(block);
    return std::uint64_t{_mm256_cmpeq_epi8_mask(block.low, stand_ins.low)} |
           std::uint64_t{_mm256_cmpeq_epi8_mask(block.high, stand_ins.high)} << 32;
  }
  static std::uint64_t TailBlankOrCrMask(const Tail& tail) {
    return _mm_cmpeq_epi8_mask(tail, TailBlankOrCrStandIns(tail));
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
    return Mask(block, a) | Mask(block, b);
  }
};

}  // namespace

constinit const LineKernel kAvx512Kernel = VectorKernel<Avx512>::Named("avx512");

}  // namespace zento::textio
