// The line kernels of the vector instruction sets, written once over the
// operations that each kernel file gives for 64 bytes at a time:
//
//   V::Block                       64 bytes, as the instruction set holds them
//   V::Load(bytes)                 the 64 bytes from `bytes` on
//   V::Mask(block, c)              bit i for each byte i that equals c
//   V::MaskEither(block, c, d)     bit i for each byte i that equals c or d
//
// Only the kernel files include this, each with its own V in an unnamed
// namespace, so every function here is compiled with that file's flags and
// nowhere else. For the same reason the bit scans are the compiler's own and
// not the standard library's, whose one out-of-line copy might be the one
// compiled for the widest instructions.
#ifndef ZENTO_TEXTIO_KERNELS_VECTOR_KERNEL_H_
#define ZENTO_TEXTIO_KERNELS_VECTOR_KERNEL_H_

#include <cstddef>
#include <cstdint>

#include "textio/line_kernel.h"

namespace zento::textio {

template <class V>
struct VectorKernel {
  static std::size_t First(std::uint64_t bits) {  // bits is not 0
    return static_cast<std::size_t>(__builtin_ctzll(bits));
  }
  static std::size_t LeadingZeros(std::uint64_t bits) {
    return bits == 0 ? 64 : static_cast<std::size_t>(__builtin_clzll(bits));
  }
  // The low `n` bits (n from 0 to 64).
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) {
    return n >= 64 ? bits : bits & ((std::uint64_t{1} << n) - 1);
  }

  // The scalar kernel's FindShape on two or four vector loads of the window:
  // the CR or LF masks find the text's end, the blank masks its trimmed
  // length. Nothing depends on the line's length but the one branch for a
  // text past 64 characters.
  static bool FindShape(const char* in, std::size_t columns, LineShape& shape) {
    typename V::Block front = V::Load(in);
    std::uint64_t breaks = V::MaskEither(front, '\r', '\n');
    std::uint64_t other = ~V::Mask(front, ' ');
    std::uint64_t other_beyond = 0;  // the same for bytes 64 to 127
    std::size_t text;
    std::size_t end;
    if (breaks != 0) {
      text = First(breaks);
      end = text;
    } else {
      typename V::Block back = V::Load(in + 64);
      std::uint64_t later = V::MaskEither(back, '\r', '\n');
      if (later == 0) return false;
      text = 64 + First(later);
      end = text;
      other_beyond = ~V::Mask(back, ' ');
      if (text >= kLineFieldLength) {
        // A long line: the field takes its first 80 characters, and the
        // line ends at its first LF, whatever stands before it.
        std::uint64_t lf = V::Mask(back, '\n');
        if (lf == 0) return false;
        text = kLineFieldLength;
        end = 64 + First(lf);
      }
    }
    // The text's end is an LF, or a CR that must be followed by one: else a
    // lone CR, whose line ReadLine takes.
    if (text < kLineFieldLength && in[text] == '\r') {
      if (in[text + 1] != '\n') return false;
      end = text + 1;
    }
    std::size_t counted = text < columns ? text : columns;
    std::uint64_t beyond = counted > 64 ? Low(other_beyond, counted - 64) : 0;
    std::size_t trimmed =
        beyond != 0 ? 128 - LeadingZeros(beyond) : 64 - LeadingZeros(Low(other, counted));
    shape.text = static_cast<std::uint16_t>(text);
    shape.end = static_cast<std::uint16_t>(end);
    shape.trimmed = static_cast<std::uint16_t>(trimmed);
    return true;
  }

  static std::size_t FindLines(const char* in, const char* in_end, std::size_t columns,
                               LineShape* shapes, std::size_t most) {
    std::size_t found = 0;
    while (found < most && static_cast<std::size_t>(in_end - in) >= kLineWindow &&
           FindShape(in, columns, shapes[found])) {
      in += shapes[found].end + 1;
      ++found;
    }
    return found;
  }

  // The 80 bytes of a field as two loads that overlap by 48 bytes: the
  // second one's top 16 bits are columns 64 to 79.
  static FieldScan ScanField(const char* field, char first, char second) {
    typename V::Block front = V::Load(field);
    typename V::Block back = V::Load(field + 16);
    auto columns = [&](char c) { return FieldColumns{V::Mask(front, c), V::Mask(back, c) >> 48}; };
    FieldColumns blank = columns(' ');
    return {{~blank.low, ~blank.high & 0xffff}, columns(first), columns(second)};
  }

  static constexpr LineKernel Named(std::string_view name) {
    return LineKernel{name, FindLines, ScanField};
  }
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_KERNELS_VECTOR_KERNEL_H_
