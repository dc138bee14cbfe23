// The pieces the x86 kernels have in common: the 16-byte tail of a field,
// and for AVX2 and AVX-512 the 64 bytes as two 32-byte vectors. Each kernel
// file includes this and builds its own operations on top of it, compiled
// with that file's flags: everything here is in an unnamed namespace, so no
// copy compiled for wider instructions can stand in for another file's.
#ifndef ZENTO_TEXTIO_KERNELS_X86_PIECES_H_
#define ZENTO_TEXTIO_KERNELS_X86_PIECES_H_

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "textio/text_field.h"

namespace zento::textio {
// One copy per kernel file, on purpose (see above).
namespace {  // NOLINT(google-build-namespaces,cert-dcl59-cpp)

// Columns 64 to 79 of a field in one 16-byte vector.
struct SseTail {
  using Tail = __m128i;
  static Tail LoadTail(const char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static std::uint64_t TailMask(const Tail& tail, char c) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, _mm_set1_epi8(c))));
  }
};

// 64 bytes as two 32-byte vectors, and a field copied in the pieces the
// loads that read it back take: 32, 32 and 16 bytes.
struct Avx256Pieces : SseTail {
  struct Block {
    __m256i low;
    __m256i high;
  };
  static Block Load(const char* bytes) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))};
  }
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
#ifdef __x86_64__
    return _bzhi_u64(bits, static_cast<unsigned>(n));
#else  // 32-bit x86 has BZHI for 32-bit words only
    return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
#endif
  }
  // The kernels that have these lay out lines in two passes
  // (vector_kernel.h); their files are compiled with -mbmi -mlzcnt -mpopcnt,
  // and each count is a single instruction, of 64 for no bit set.
  static constexpr bool kTwoPasses = true;
  static std::size_t TrailingZeros(std::uint64_t bits) {
#ifdef __x86_64__
    return _tzcnt_u64(bits);
#else  // 32-bit x86 counts 32-bit words
    auto low = static_cast<std::uint32_t>(bits);
    return low != 0 ? _tzcnt_u32(low) : 32 + _tzcnt_u32(static_cast<std::uint32_t>(bits >> 32));
#endif
  }
  static std::size_t LeadingZeros(std::uint64_t bits) {
#ifdef __x86_64__
    return _lzcnt_u64(bits);
#else
    auto high = static_cast<std::uint32_t>(bits >> 32);
    return high != 0 ? _lzcnt_u32(high) : 32 + _lzcnt_u32(static_cast<std::uint32_t>(bits));
#endif
  }
  static std::size_t CountBits(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  }
  // Each byte's stand-in in the test for a blank or a CR: the byte itself
  // where it is one, else one it is not (by its low four bits; a byte of
  // 128 or more gets 0).
  static Block BlankOrCrStandIns(const Block& block) {
    const __m256i table =
        _mm256_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\r', -1, -1, ' ', -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\r', -1, -1);
    return {_mm256_shuffle_epi8(table, block.low), _mm256_shuffle_epi8(table, block.high)};
  }
  static Tail TailBlankOrCrStandIns(const Tail& tail) {
    const __m128i table =
        _mm_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, '\r', -1, -1);
    return _mm_shuffle_epi8(table, tail);
  }
  // Stores a field's length of bytes as loaded by Load and LoadTail.
  static void StoreField(char* to, const Block& front, const Tail& tail) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), front.low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), front.high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64), tail);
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
}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_KERNELS_X86_PIECES_H_
