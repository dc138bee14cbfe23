// The loops that drive a line kernel through a block, written once for
// every kernel: laying out lines, echoing them, taking a line and taking an
// error line. What they leave to the kernel is its searcher S, the vector
// kernels' one template (vector_kernel.h) or the portable kernel's machine
// words (portable.cc):
//
//   S::FindShape(in, columns, shape)      the line's shape (LineShape) with
//                                         the trimmed length of its first
//                                         `columns` characters; false when it
//                                         is not a common line
//   S::CopyField(to, from)                copies a field's length of bytes
//   S::Fill(field, in, text)              fills the field of a line whose
//                                         text has that length
//   S::ScanLine(in, shape, field, parts)  the line's parts (FieldParts, for
//                                         kMessageMarker and kNumberFieldEnd);
//                                         true when it filled the field to
//                                         find them
//   S::FindParts                          find_parts
//   S::LayOutLines(layout)                a searcher's own layout, where it
//                                         has one (the two passes of AVX2
//                                         and AVX-512); else LayOutOneAtATime
//
// Only the kernel files include this, each with its own S in an unnamed
// namespace, so every function here is compiled with that file's flags and
// nowhere else (vector_kernel.h tells why).
//
// Each function a kernel's table names, and the two-pass layout, starts on
// a 64-byte boundary (gnu::aligned), so that where its loops fall in the
// processor's lines of code does not follow the size of whatever the linker
// put before it. Alternating CPU-time pairs on the base case, 21 pairs,
// 8,000,000 lines, AMD EPYC (Zen 4), load average 1.3 to 4.7, against 8d84d01
// (whose kernels happened to start on such a boundary): with these loops
// shared and aligned to 16 bytes only, SSE2 took 1.020, 1.018 and 1.015 of
// its time in three runs, AVX2 1.015, 1.003 and 0.998; aligned to 64, SSE2
// 0.92 to 1.005 and AVX2 0.92 to 0.998 in five.
#ifndef ZENTO_TEXTIO_KERNELS_KERNEL_LOOPS_H_
#define ZENTO_TEXTIO_KERNELS_KERNEL_LOOPS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/line_kernel.h"

namespace zento::textio {

template <class S>
struct KernelLoops {
  // Lays out the line at `in` from `out` on, of that trimmed length, after
  // its prefix: one fixed copy of a field's length and three small stores,
  // with no branch on the line. Tells where the next line is laid out.
  [[gnu::always_inline]] static char* PutLine(char* out, const std::uint64_t& prefix,
                                              std::size_t hole, const char* in,
                                              std::size_t trimmed) {
    __builtin_memcpy(out, &prefix, 8);
    S::CopyField(out + hole, in);
    return EndLine(out + hole, trimmed);
  }
  // The end of a line laid out at `text`: an empty text is written as one
  // blank, which is stored past the field's copy where the text is not
  // empty, so that nothing waits for a choice; then CR LF after the written
  // length.
  [[gnu::always_inline]] static char* EndLine(char* text, std::size_t trimmed) {
    text[kLineFieldLength & (0 - std::size_t{trimmed != 0})] = ' ';
    std::size_t written = WrittenFromTrimmed(trimmed);
    text[written] = '\r';
    text[written + 1] = '\n';
    return text + written + 2;
  }

  // Lays out the line at `in` from `out` on by its shape (PutLine), and
  // moves both past it, when it is a common one with a window's bytes in
  // front of it and kLayoutRoom bytes of room; false, and nothing moved,
  // when not.
  [[gnu::always_inline]] static bool PutShapedLine(const char*& in, const char* in_end, char*& out,
                                                   const char* out_end, std::size_t columns,
                                                   std::size_t hole, const std::uint64_t& prefix) {
    LineShape shape;
    if (static_cast<std::size_t>(in_end - in) < kLineWindow ||
        static_cast<std::size_t>(out_end - out) < kLayoutRoom ||
        !S::FindShape(in, columns, shape)) {
      return false;
    }
    out = PutLine(out, prefix, hole, in, shape.trimmed);
    in += shape.end + 1;
    return true;
  }

  // Per line: the shape and PutLine; the copy of one line overlaps the
  // search for the next, but each search waits for the end of the line
  // before. This is the whole of it for a kernel without a layout of its
  // own, and the shape search of one that has one.
  [[gnu::aligned(64)]] static std::size_t LayOutOneAtATime(LineLayout& layout) {
    // In locals: the bytes written here could be the record's, as far as
    // the compiler knows.
    const char* in = layout.in;
    const char* const in_end = layout.in_end;
    char* out = layout.out;
    char* const out_end = layout.out_end;
    const std::size_t columns = layout.columns;
    const std::size_t hole = layout.hole;
    const std::uint64_t* const prefixes = layout.prefixes;
    const std::size_t most = layout.most;
    const char* last = nullptr;
    std::size_t found = 0;
    for (const char* line = in;
         found < most && PutShapedLine(in, in_end, out, out_end, columns, hole, prefixes[found]);
         line = in) {
      last = line;
      ++found;
    }
    if (found > 0) {
      layout.in = in;
      layout.out = out;
      layout.last = last;
    }
    return found;
  }

  [[gnu::aligned(64)]] static std::size_t TakeLine(const char* in, const char* in_end,
                                                   char* field) {
    LineShape shape;
    if (static_cast<std::size_t>(in_end - in) < kLineWindow || !S::FindShape(in, 0, shape)) {
      return 0;
    }
    S::Fill(field, in, shape.text);
    return shape.end + std::size_t{1};
  }

  [[gnu::aligned(64)]] static std::size_t TakeErrorLine(const char* in, const char* in_end,
                                                        char* field, FieldParts& parts) {
    LineShape shape;
    if (static_cast<std::size_t>(in_end - in) < kLineWindow ||
        !S::FindShape(in, kLineFieldLength, shape)) {
      return 0;
    }
    if (!S::ScanLine(in, shape, field, parts)) S::Fill(field, in, shape.text);
    return shape.end + std::size_t{1};
  }

  // Per line: the shape and the scan, and the echo copied from the block;
  // a line left is filled into the field, if the scan has not filled it.
  [[gnu::aligned(64)]] static bool EchoLines(EchoLayout& layout) {
    // In locals: the bytes written here could be the record's, as far as
    // the compiler knows.
    const char* in = layout.in;
    const char* const in_end = layout.in_end;
    char* out = layout.out;
    char* const out_end = layout.out_end;
    const std::uint64_t start = layout.start;
    const std::size_t start_length = layout.start_length;
    const std::size_t split = layout.split;
    const std::size_t room = start_length + kLineFieldLength;
    char* const field = layout.field;
    bool left = false;
    LineShape shape;
    FieldParts parts;
    while (static_cast<std::size_t>(out_end - out) >= room &&
           static_cast<std::size_t>(in_end - in) >= kLineWindow &&
           S::FindShape(in, kLineFieldLength, shape)) {
      bool filled = S::ScanLine(in, shape, field, parts);
      const char* line = in;
      in += shape.end + 1;
      bool split_echo = parts.written >= split;
      if (parts.text != kLineFieldLength ||
          (split_echo && static_cast<std::size_t>(out_end - out) < room + 2)) {
        if (!filled) S::Fill(field, line, shape.text);
        layout.parts = parts;
        left = true;
        break;
      }
      char* to = out + start_length;
      __builtin_memcpy(out, &start, 8);
      S::CopyField(to, line);
      to[0] = shape.text == 0 ? ' ' : line[0];  // an empty line is echoed as one blank
      out = to + parts.written;
      if (split_echo) [[unlikely]] {
        to[split + 2] = line[split];
        to[split + 3] = line[split + 1];
        __builtin_memcpy(to + split, &start, 2);
        out += 2;
      }
    }
    layout.in = in;
    layout.out = out;
    return left;
  }

  static constexpr LineKernel Named(std::string_view name) {
    if constexpr (requires(LineLayout & layout) { S::LayOutLines(layout); }) {
      return LineKernel{name, TakeLine, S::LayOutLines, S::FindParts, TakeErrorLine, EchoLines};
    } else {
      return LineKernel{name, TakeLine, LayOutOneAtATime, S::FindParts, TakeErrorLine, EchoLines};
    }
  }
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_KERNELS_KERNEL_LOOPS_H_
