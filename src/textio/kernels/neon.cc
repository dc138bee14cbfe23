// The NEON kernel: four 16-byte vectors for 64 bytes. Every ARM64 processor
// has NEON, so this file needs no flags of its own and the kernel is chosen
// on every one.
#include <arm_neon.h>

#include <cstdint>

#include "textio/kernels/kernels.h"
#include "textio/kernels/vector_kernel.h"

namespace zento::textio {
namespace {

struct Neon {
  using Block = uint8x16x4_t;
  static Block Load(const char* bytes) {
    return vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(bytes));
  }
  // NEON has no instruction that gathers one bit of each byte: each byte of
  // a comparison keeps its own bit of a byte's eight, and three rounds of
  // pairwise adds put the 64 bits together.
  static std::uint64_t Bits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
    uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
    uint8x16_t all = vpaddq_u8(ab, cd);
    all = vpaddq_u8(all, all);
    return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
  }
  static std::uint64_t Mask(const Block& block, char c) {
    const uint8x16_t wanted = vdupq_n_u8(static_cast<std::uint8_t>(c));
    return Bits(vceqq_u8(block.val[0], wanted), vceqq_u8(block.val[1], wanted),
                vceqq_u8(block.val[2], wanted), vceqq_u8(block.val[3], wanted));
  }
  using Tail = uint8x16_t;
  static Tail LoadTail(const char* bytes) {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes));
  }
  static std::uint64_t TailMask(const Tail& tail, char c) {
    const uint8x16_t none = vdupq_n_u8(0);
    return Bits(vceqq_u8(tail, vdupq_n_u8(static_cast<std::uint8_t>(c))), none, none, none);
  }
  static std::uint64_t MaskEither(const Block& block, char a, char b) {
    const uint8x16_t first = vdupq_n_u8(static_cast<std::uint8_t>(a));
    const uint8x16_t second = vdupq_n_u8(static_cast<std::uint8_t>(b));
    auto either = [&](uint8x16_t bytes) {
      return vorrq_u8(vceqq_u8(bytes, first), vceqq_u8(bytes, second));
    };
    return Bits(either(block.val[0]), either(block.val[1]), either(block.val[2]),
                either(block.val[3]));
  }
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
    return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
  }
  static void CopyField(char* to, const char* from) {
    vst1q_u8_x4(reinterpret_cast<std::uint8_t*>(to), Load(from));
    vst1q_u8(reinterpret_cast<std::uint8_t*>(to + 64),
             vld1q_u8(reinterpret_cast<const std::uint8_t*>(from + 64)));
  }
};

}  // namespace

constinit const LineKernel kNeonKernel = VectorKernel<Neon>::Named("neon");

}  // namespace zento::textio
