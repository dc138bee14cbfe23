// The vector kernels' searcher, written once over the operations that each
// vector kernel file gives for 64 bytes at a time; the loops that drive it
// through a block are every kernel's (kernel_loops.h), and the two-pass
// layout of AVX2 and AVX-512 is its own (LayOutInTwoPasses):
//
//   V::Block                       64 bytes, as the instruction set holds them
//   V::Load(bytes)                 the 64 bytes from `bytes` on
//   V::Mask(block, c)              bit i for each byte i that equals c
//   V::MaskEither(block, c, d)     bit i for each byte i that equals c or d
//   V::Tail                        16 bytes, the last of a field's 80
//   V::LoadTail(bytes)             the 16 bytes from `bytes` on
//   V::TailMask(tail, c)           bit i for each byte i that equals c
//   V::CopyField(to, from)         copies a field's length of bytes
//   V::Low(bits, n)                the low n bits (n from 0 to 64)
//
// and, in a kernel that lays out lines in two passes (V::kTwoPasses):
//
//   V::TrailingZeros(bits)         the trailing and leading zero bits and
//   V::LeadingZeros(bits)          the bits set, each one instruction, 64
//   V::CountBits(bits)             zeros for no bit set
//   V::BlankOrCrMask(block)        bit i for each byte i that is a blank or
//   V::TailBlankOrCrMask(tail)     a CR
//   V::StoreField(to, block, tail) stores a field loaded by Load and LoadTail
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

#include "textio/kernels/kernel_loops.h"
#include "textio/line_kernel.h"

namespace zento::textio {

template <class V>
struct VectorKernel {
  using Loops = KernelLoops<VectorKernel>;

  static std::size_t First(std::uint64_t bits) {  // bits is not 0
    return static_cast<std::size_t>(__builtin_ctzll(bits));
  }
  static std::size_t LeadingZeros(std::uint64_t bits) {
    return bits == 0 ? 64 : static_cast<std::size_t>(__builtin_clzll(bits));
  }
  // The low `n` bits (n from 0 to 64), without a branch on n: a branch
  // there follows the line's length, which no predictor can.
  static std::uint64_t Low(std::uint64_t bits, std::size_t n) { return V::Low(bits, n); }

  // Where the LF of a line longer than its field stands: the first of `lf`,
  // the LFs of its bytes 64 to 127, or of the 64 bytes after them as far as
  // the reach; kLineReach when there is none there.
  [[gnu::noinline]] static std::size_t FindLongLineEnd(const char* in, std::uint64_t lf) {
    std::size_t at = 64;
    while (lf == 0) {
      at += 64;
      if (at >= kLineReach) return kLineReach;
      lf = V::Mask(V::Load(in + at), '\n');
    }
    return at + First(lf);
  }

  // The shape of the line at `in`, which has a window's bytes in front of
  // it, from one or two loads of 64 bytes (and more for a long line); false
  // when it is not a common line. The CR or LF masks find the text's end, the
  // blank masks its trimmed length. Nothing depends on the line's length but the one branch for a
  // text past 64 characters, and the search on of a line past 127 bytes.
  [[gnu::always_inline]] static bool FindShape(const char* in, std::size_t columns,
                                               LineShape& shape) {
    typename V::Block front = V::Load(in);
    std::uint64_t breaks = V::MaskEither(front, '\r', '\n');
    std::uint64_t not_blank = ~V::Mask(front, ' ');
    std::uint64_t not_blank_beyond = 0;  // the same for bytes 64 to 127
    std::size_t text;
    std::size_t end;
    if (breaks != 0) {
      text = First(breaks);
      end = text;
    } else {
      typename V::Block back = V::Load(in + 64);
      std::uint64_t later = V::MaskEither(back, '\r', '\n');
      text = later != 0 ? 64 + First(later) : 128;
      end = text;
      not_blank_beyond = ~V::Mask(back, ' ');
      if (text >= kLineFieldLength) {
        // A long line: the field takes its first 80 characters, and the
        // line ends at its first LF, whatever stands before it.
        text = kLineFieldLength;
        end = FindLongLineEnd(in, V::Mask(back, '\n'));
        if (end >= kLineReach) return false;
      }
    }
    // The text's end is an LF, or a CR that must be followed by one: else a
    // lone CR, whose line ReadLine takes.
    if (text < kLineFieldLength && in[text] == '\r') {
      if (in[text + 1] != '\n') return false;
      end = text + 1;
    }
    std::size_t counted = text < columns ? text : columns;
    std::uint64_t beyond = counted > 64 ? Low(not_blank_beyond, counted - 64) : 0;
    std::size_t trimmed =
        beyond != 0 ? 128 - LeadingZeros(beyond) : 64 - LeadingZeros(Low(not_blank, counted));
    shape.text = static_cast<std::uint16_t>(text);
    shape.end = static_cast<std::uint16_t>(end);
    shape.trimmed = static_cast<std::uint16_t>(trimmed);
    return true;
  }

  static void CopyField(char* to, const char* from) { V::CopyField(to, from); }

  // lay_out_lines: in two passes where the kernel has them, else one line
  // at a time.
  [[gnu::aligned(64)]] static std::size_t LayOutLines(LineLayout& layout) {
    if constexpr (requires { V::kTwoPasses; }) {
      // No piece to follow: one line at a time, as for few lines.
      LinePieces* const pieces = layout.pieces;
      if (pieces == nullptr || (layout.most < kFewLines && pieces->kind == LinePieces::kNone)) {
        return Loops::LayOutOneAtATime(layout);
      }
      // Long lines, counted, also by the loop without the pieces' cases.
      if (pieces->counting) {
        std::size_t found = Loops::LayOutOneAtATime(layout);
        pieces->lines = static_cast<std::uint16_t>(pieces->lines + found);
        JudgeLongLines(*pieces, layout.in);
        return found;
      }
      return LayOutInTwoPasses(layout, *pieces);
    } else {
      return Loops::LayOutOneAtATime(layout);
    }
  }

  // A piece whose lines average more than this many bytes has the lines
  // after it laid out one line at a time, until they average no more (for
  // the lines of at least a piece's bytes): the search of a piece loads every
  // byte of it, where the shape search of a long line loads its first 128
  // and then only as far as its LF. bench/microbench.cc's LayOutLines, AVX2,
  // a message every 50 lines, nanoseconds a line (CPU time, median of 3, two
  // rounds, load average 5), where this is 64, 128 and 256:
  //
  //   lines of       100 bytes   150 bytes   200 bytes    300 bytes
  //   64            6.20 6.17   6.76 6.70   7.19 7.12    7.36 7.43
  //   128           6.85 6.70   6.42 6.34   7.04 6.65    7.22 6.74
  //   256           8.77 7.12  11.07 9.18  13.05 11.31   7.81 7.24
  //
  // Laid out from blocks copied in afresh, as a read leaves them (1,000,000
  // lines of 100 bytes), the lines took 9.5 to 9.8 nanoseconds each with
  // 128 against 10.3 to 10.8 with 64, the copy included: there the two
  // passes gain.
  static constexpr std::size_t kLongLine = 128;
  static constexpr std::size_t kLongPieceLines = kPieceSize / kLongLine;

  // A call for fewer lines than this lays them out one at a time, as a
  // message on every line or every other one asks: the places of a piece are
  // not worth their search and their setting up for a line or two.
  // bench/microbench.cc's LayOutLines, AVX2, on the source's lines,
  // nanoseconds a line (CPU time, median of 3, two rounds, load average 5):
  //
  //   lines a call        1           2           3
  //   kFewLines 1     10.66 10.33  7.69 7.57   6.83 6.88
  //   kFewLines 2      6.37  6.13  7.07 6.88   6.46 6.62
  //   kFewLines 3      6.64  6.57  5.56 5.49   6.57 6.50
  static constexpr std::size_t kFewLines = 3;

  // The first pass over the piece from `start` on: the places of its LFs, a
  // vector of 64 bytes at a time, and whether it holds a lone CR (one that
  // no LF follows; a CR on the piece's last byte counts as one, its LF not
  // looked at). Each vector's first four places are stored whether it holds
  // them or not, and counted after, so that only a vector of more than four
  // LFs takes a branch on them.
  static void FindPlaces(const char* start, LinePieces& pieces) {
    std::uint16_t* const places = pieces.places;
    std::size_t count = 0;
    std::uint64_t lone = 0;
    std::uint64_t cr_before = 0;  // the CRs and LFs of the 64 bytes before
    std::uint64_t lf_before = 0;
    for (std::size_t at = 0; at < kPieceSize; at += 64) {
      typename V::Block block = V::Load(start + at);
      std::uint64_t lf = V::Mask(block, '\n');
      std::uint64_t cr = V::Mask(block, '\r');
      lone |= cr_before & ~((lf_before >> 1) | (lf << 63));
      cr_before = cr;
      lf_before = lf;
      const auto base = static_cast<std::uint16_t>(at);
      std::uint64_t rest = lf;
      for (std::size_t i = 0; i < 4; ++i) {
        places[count + i] = static_cast<std::uint16_t>(base + V::TrailingZeros(rest));
        rest &= rest - 1;
      }
      for (std::size_t i = 4; rest != 0; ++i) {
        places[count + i] = static_cast<std::uint16_t>(base + V::TrailingZeros(rest));
        rest &= rest - 1;
      }
      count += V::CountBits(lf);
    }
    lone |= cr_before & ~(lf_before >> 1);
    pieces.count = static_cast<std::uint16_t>(count);
    pieces.next = 0;
    pieces.kind = lone != 0 ? LinePieces::kShapes : LinePieces::kPlaces;
    pieces.long_lines = count < kLongPieceLines;
  }

  // Begins the piece after the one laid out, or the first, at `in` or where
  // the piece before ended. Its lines are searched one at a time where the
  // piece reaches past the window, and where the lines before were long:
  // then the piece runs to the block's end, and its lines are counted, for
  // JudgeLongLines.
  static void BeginPiece(LinePieces& pieces, const char* in, const char* in_end) {
    const char* start = pieces.kind == LinePieces::kNone || in > pieces.end ? in : pieces.end;
    pieces.start = start;
    pieces.counting = false;
    if (static_cast<std::size_t>(in_end - start) < kPieceSize + kLineWindow) {
      // The piece runs to the block's end: its end is never made past the
      // block, nor from the null start of an empty one.
      pieces.kind = LinePieces::kShapes;
      pieces.end = in_end;
    } else if (pieces.long_lines) {
      pieces.kind = LinePieces::kShapes;
      pieces.end = in_end;
      pieces.counting = true;
      pieces.lines = 0;
    } else {
      pieces.end = start + kPieceSize;
      FindPlaces(start, pieces);
    }
  }

  // At the end of a call, once the long lines counted span a piece's
  // bytes: where they average no more than kLongLine, the next call begins
  // a piece of places at `in`; else the count starts again there.
  static void JudgeLongLines(LinePieces& pieces, const char* in) {
    const auto spanned = static_cast<std::size_t>(in - pieces.start);
    if (spanned < kPieceSize) return;
    if (spanned <= std::size_t{pieces.lines} * kLongLine) {
      pieces.kind = LinePieces::kNone;
      pieces.counting = false;
      pieces.long_lines = false;
    } else {
      pieces.start = in;
      pieces.lines = 0;
    }
  }

  // The line at `in` laid out from `out` on as Loops::PutLine does, with the
  // trimmed length of its first `counted` bytes (at most 80), where a CR
  // counts as a blank (a piece without a lone CR holds one only before an
  // LF), from the same loads as the copy, and no branch on the line.
  [[gnu::always_inline]] static char* PutCountedLine(char* out, const std::uint64_t& prefix,
                                                     std::size_t hole, const char* in,
                                                     std::size_t counted) {
    const typename V::Block front = V::Load(in);
    const typename V::Tail tail = V::LoadTail(in + 64);
    std::uint64_t not_blank = ~V::BlankOrCrMask(front);
    std::uint64_t not_blank_beyond = ~V::TailBlankOrCrMask(tail) & 0xffff;
    std::uint64_t beyond = Low(not_blank_beyond, counted > 64 ? counted - 64 : 0);
    std::size_t trimmed = 64 - V::LeadingZeros(Low(not_blank, counted));
    std::size_t back = (128 - V::LeadingZeros(beyond)) & (0 - std::size_t{beyond != 0});
    trimmed = back > trimmed ? back : trimmed;
    __builtin_memcpy(out, &prefix, 8);
    V::StoreField(out + hole, front, tail);
    return Loops::EndLine(out + hole, trimmed);
  }

  // The listing core in two passes: a piece's LFs first (FindPlaces), then
  // each line from its LF's place, where the line's start is known without
  // its search: the text ends at the LF, or at the CR before it, at most 80
  // bytes on. The shape search of one line (Loops::PutShapedLine) stays for
  // what the places do not settle: a piece with a lone CR, a line begun
  // before its piece, a piece that reaches past the window or a run of
  // lines without room in the output block, a line past the reach. It is
  // the one loop kept apart from the other kernels' (kernel_loops.h): it
  // runs more instructions than one line at a time, and takes less time.
  // bench/run.sh against the one-line layout (6148e7a), AVX2, 21 rounds,
  // load average 3.0, CPU time: base case 0.850 (instructions 1.355), a
  // message on every line 0.995, echo-heavy 0.998, lines of 300 bytes 1.000.
  [[gnu::noinline, gnu::aligned(64)]] static std::size_t LayOutInTwoPasses(LineLayout& layout,
                                                                           LinePieces& pieces) {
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
    const bool few = most < kFewLines;
    while (found < most) {
      if (!few && pieces.kind == LinePieces::kPlaces && in >= pieces.start) {
        std::size_t next = pieces.next;
        const std::size_t lines = std::size_t{pieces.count} - next < most - found
                                      ? std::size_t{pieces.count} - next
                                      : most - found;
        if (lines == 0) {
          BeginPiece(pieces, in, in_end);
          continue;
        }
        if (static_cast<std::size_t>(out_end - out) < lines * kLayoutRoom) {
          pieces.kind = LinePieces::kShapes;
          continue;
        }
        const char* const start = pieces.start;
        const std::uint16_t* place = pieces.places + next;
        const std::uint16_t* const stop = place + lines;
        const std::uint64_t* prefix = prefixes + found;
        for (; place < stop; ++place, ++prefix) {
          const char* lf = start + *place;
          const auto length = static_cast<std::size_t>(lf - in);
          if (length >= kLineReach) [[unlikely]] {
            pieces.kind = LinePieces::kShapes;
            break;
          }
          out = PutCountedLine(out, *prefix, hole, in, length < columns ? length : columns);
          last = in;
          in = lf + 1;
        }
        found = static_cast<std::size_t>(prefix - prefixes);
        next = static_cast<std::size_t>(place - pieces.places);
        pieces.next = static_cast<std::uint16_t>(next);
        continue;
      }
      if (!few && (pieces.kind == LinePieces::kNone ||
                   (pieces.kind == LinePieces::kShapes && in >= pieces.end && in < in_end))) {
        BeginPiece(pieces, in, in_end);
        continue;
      }
      // Lines by their shape: those of a piece searched one line at a time,
      // or of a call for few lines; and a line begun before a piece of
      // places, or one of a call for few lines there, which follows the
      // places it passes.
      bool taken = true;
      if (pieces.kind != LinePieces::kPlaces) {
        const char* const until = few ? in_end : pieces.end;
        const std::size_t found_before = found;
        do {
          const char* line = in;
          taken = Loops::PutShapedLine(in, in_end, out, out_end, columns, hole, prefixes[found]);
          if (!taken) break;
          last = line;
          ++found;
        } while (found < most && in < until);
        if (pieces.counting)
          pieces.lines = static_cast<std::uint16_t>(pieces.lines + found - found_before);
      } else {
        do {
          const char* line = in;
          taken = Loops::PutShapedLine(in, in_end, out, out_end, columns, hole, prefixes[found]);
          if (!taken) break;
          last = line;
          ++found;
          // A line begun before the piece ends at its first LF; one that
          // ends past the piece leaves it to be searched no further.
          pieces.next = static_cast<std::uint16_t>(last < pieces.start ? 1 : pieces.next + 1);
          if (pieces.next > pieces.count) pieces.kind = LinePieces::kShapes;
        } while (few && found < most && pieces.kind == LinePieces::kPlaces);
      }
      if (!taken) break;
    }
    if (pieces.counting) JudgeLongLines(pieces, in);
    if (found > 0) {
      layout.in = in;
      layout.out = out;
      layout.last = last;
    }
    return found;
  }

  // Each column takes either the text's byte or a blank, as a window into
  // kKeepText chooses: a few vector instructions for the whole field. The
  // field is never in the block it is read from; told so, the compiler
  // drops its test of whether they overlap (callgrind, 200,000 lines,
  // AVX2: echo-heavy 45.2 M instructions against 46.5 M).
  static void Fill(char* __restrict field, const char* __restrict in, std::size_t text) {
    const char* keep = kKeepText.bytes + kLineFieldLength - text;
    for (std::size_t i = 0; i < kLineFieldLength; ++i) {
      field[i] = static_cast<char>((in[i] & keep[i]) | (' ' & ~keep[i]));
    }
  }

  // The parts of the line at `in` of that shape: its written length, where
  // the marker stands and the ")" after it, all from the load of the line
  // that finds its shape, for a text of up to 64 characters, most of what a
  // compiler writes. A longer one is filled into `field` and scanned there
  // (FindParts); true when it was.
  [[gnu::always_inline]] static bool ScanLine(const char* in, const LineShape& shape, char* field,
                                              FieldParts& parts) {
    const std::size_t text = shape.text;
    if (text > 64) {
      Fill(field, in, text);
      parts = FindParts(field, kMessageMarker, kMessageMarkerLength, kNumberFieldEnd);
      return true;
    }
    parts = {WrittenFromTrimmed(shape.trimmed), kLineFieldLength, kLineFieldLength};
    constexpr std::size_t kMarker = kMessageMarkerLength;
    if (text >= kMarker) {
      typename V::Block front = V::Load(in);
      // Where the marker's first two characters stand, as far as the whole
      // marker fits in the text.
      std::uint64_t starts =
          Low(V::Mask(front, kMessageMarker[0]) & (V::Mask(front, kMessageMarker[1]) >> 1),
              text - kMarker + 1);
      for (; starts != 0; starts &= starts - 1) {
        std::size_t at = First(starts);
        std::size_t same = 2;  // the first two are known to be the same
        while (same < kMarker && in[at + same] == kMessageMarker[same]) ++same;
        if (same < kMarker) continue;
        parts.text = at;
        std::uint64_t close =
            Low(V::Mask(front, kNumberFieldEnd), text) & (~std::uint64_t{0} << at);
        parts.after = close != 0 ? First(close) : kLineFieldLength;
        break;
      }
    }
    return false;
  }

  // The first set column at or after `from` (0 to 79) of the two masks of
  // a field, or 80.
  static std::size_t FirstFrom(std::uint64_t low, std::uint64_t high, std::size_t from) {
    std::uint64_t in_low = from >= 64 ? 0 : low & (~std::uint64_t{0} << from);
    if (in_low != 0) return First(in_low);
    std::uint64_t in_high = from <= 64 ? high : high & (~std::uint64_t{0} << (from - 64));
    return in_high != 0 ? 64 + First(in_high) : kLineFieldLength;
  }

  // The 80 bytes of a field as 64 and 16, the pieces a field is written in
  // (CopyField, Fill), so that each load takes its bytes straight from the
  // store that wrote them: a load that overlaps two stores waits until both
  // have reached the cache. On bench/run.sh's message-dense case this took
  // the run to 0.96 of its time with a load of columns 16 to 79 (AVX-512
  // kernel, 9 alternating pairs). Each place where the text's first two
  // characters stand is compared whole.
  [[gnu::aligned(64)]] static FieldParts FindParts(const char* field, const char* text,
                                                   std::size_t length, char after) {
    typename V::Block front = V::Load(field);
    typename V::Tail back = V::LoadTail(field + 64);
    std::uint64_t not_blank_high = ~V::TailMask(back, ' ') & 0xffff;
    std::size_t trimmed = not_blank_high != 0 ? 128 - LeadingZeros(not_blank_high)
                                              : 64 - LeadingZeros(~V::Mask(front, ' '));
    FieldParts parts{WrittenFromTrimmed(trimmed), kLineFieldLength, kLineFieldLength};
    // Where the text's first two characters stand: a field holds few of
    // them, where its first alone may be common (the full stops of a line
    // of Fortran echoed).
    std::uint64_t starts = V::Mask(front, text[0]);
    std::uint64_t starts_high = V::TailMask(back, text[0]);
    if (length > 1) {
      std::uint64_t second_high = V::TailMask(back, text[1]);
      starts &= (V::Mask(front, text[1]) >> 1) | (second_high << 63);
      starts_high &= second_high >> 1;
    }
    for (std::size_t at = FirstFrom(starts, starts_high, 0); at + length <= kLineFieldLength;
         at = FirstFrom(starts, starts_high, at + 1)) {
      std::size_t same = 1;  // the first characters are known to be the same
      while (same < length && field[at + same] == text[same]) ++same;
      if (same == length) {
        parts.text = at;
        parts.after = FirstFrom(V::Mask(front, after), V::TailMask(back, after), at);
        break;
      }
    }
    return parts;
  }

  static constexpr LineKernel Named(std::string_view name) { return Loops::Named(name); }
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_KERNELS_VECTOR_KERNEL_H_
