// The line kernels: the shape of the common line in a read block, and the
// columns of a field that hold given characters, found a vector at a time.
// One interface, one implementation per instruction set, each in its own file
// under textio/kernels/ compiled with its own flags, and a portable one over
// machine words for a processor without any of them. The best one this
// processor runs is chosen once, when the program starts. The plain reading
// they must all agree with is the tests' (tests/support/reference.h).
#ifndef ZENTO_TEXTIO_LINE_KERNEL_H_
#define ZENTO_TEXTIO_LINE_KERNEL_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/text_field.h"

namespace zento::textio {

// A kernel takes a line only with this many bytes in front of it, and only
// when its LF stands within the first kLineReach of them: the kernels read
// the bytes in vectors of 64 that start at most kLineReach bytes into the
// window, and the byte after each. Free-form sources have lines of 132
// characters and more; a line past the reach goes through ReadLine's general
// path. On bench/run.sh's case of lines of 300 bytes, AVX2: with a window of
// 128 bytes 1032 instructions a line (callgrind, 400,000 lines), with 512
// bytes 176, and 0.41 of the wall time (4,000,000 lines, median of 5
// alternating pairs, load average 7). A larger window sends more lines at
// each block's end through the general path, and reads further for a line
// that is not taken.
inline constexpr std::size_t kLineWindow = 512;
inline constexpr std::size_t kLineReach = kLineWindow - 64;

// The common line, the only one a kernel takes: where the line rules leave no
// choice, in one of two shapes:
// - its first CR or LF stands within its first 81 bytes and is an LF or the
//   CR of a CR LF: the text before it, at most 80 characters, is what
//   ReadLine stores, and the line ends at that LF;
// - its first 80 bytes hold no CR or LF and its first LF stands within
//   kLineReach bytes: ReadLine stores those 80 characters and drops the rest
//   up to that LF (the card lines of 73 to 80 columns and a comment after
//   them, and the long lines of free-form sources).
// Everything else (a lone CR in the text, a line that runs past the reach)
// is left to ReadLine, which defines the rules.
struct LineShape {
  std::uint16_t text;     // the length of what ReadLine stores, 0 to 80
  std::uint16_t end;      // where its LF stands, counted from the line's start
  std::uint16_t trimmed;  // the trimmed length of the first `columns` characters of the text
};

// The marker of a compiler message line (the position marker), compared
// exactly, and the character that ends the number field after it. The
// kernels scan each error-file line for them as they read it
// (take_error_line), and the message scanner finds the number field by
// them. A plain array, for the same reason as kKeepText's.
inline constexpr char kMessageMarker[] = ".FOR(";
inline constexpr std::size_t kMessageMarkerLength = sizeof kMessageMarker - 1;
inline constexpr char kNumberFieldEnd = ')';

// What a field holds: its written length, where the first occurrence of a
// text in it begins, and the first occurrence of a character at or after it.
struct FieldParts {
  std::size_t written;
  std::size_t text;   // 80 when the field does not hold it
  std::size_t after;  // 80 when the field does not hold the text or the character after it
};

// Where a kernel lays out lines in two passes (the AVX2 and AVX-512 ones), it
// looks through the block a piece of this many bytes at a time: first for
// every LF of the piece and whether it holds a lone CR, then it lays out
// each line from its LF's place, so that no line waits for the search of
// the one before. bench/microbench.cc's LayOutLines, AVX2, a message every
// 50 lines, nanoseconds a line (CPU time, median of 3, two rounds, load
// average 5 on 15 cores):
//
//   piece               1 KiB      2 KiB      4 KiB      8 KiB
//   the source's lines  5.09 5.66  5.05 4.76  4.91 4.74  4.84 4.58
//   lines of 100 bytes  7.70 7.45  7.29 7.05  6.85 6.70  6.94 7.32
//
// 8 KiB is no faster on lines of 100 bytes, holds twice the places, and
// leaves more lines at each block's end to the shape search. The
// microbenchmark, edited, measures another size.
inline constexpr std::size_t kPieceSize = 4096;

// A kernel's own record of the piece it lays out lines from, kept from one
// call of lay_out_lines to the next on the same LineLayout (a message due
// between two calls does not make the piece be looked through again). It
// holds for the `in` the kernel left; a caller that moves `in` itself gives
// it a new record. Made without an initializer, its places are left unset:
// the search of a piece writes them before they are read.
struct LinePieces {
  enum Kind : std::uint8_t {
    kNone,    // no piece yet
    kPlaces,  // each line laid out from its LF's place
    kShapes,  // each line's shape searched from its start, as one at a time
  };
  const char* start = nullptr;  // the piece's first byte
  const char* end = nullptr;    // the byte after its last
  Kind kind = kNone;
  bool long_lines = false;               // the next piece is laid out one line at a time
  bool counting = false;                 // this one is, and counts its lines from `start`
  std::uint16_t lines = 0;               // the lines of a counting piece laid out so far
  std::uint16_t next = 0;                // the place of the next line's LF
  std::uint16_t count = 0;               // the places found
  std::uint16_t places[kPieceSize + 8];  // where each LF stands, from `start`
};

// The common lines from `in` on, laid out one after another from `out` on
// as lines of a disk file: for line i, the first `hole` bytes of
// `prefixes[i]` as they stand in memory, the written length of the line's
// first `columns` characters, CR LF. It goes on as long as the next line is a
// common one with a window's bytes in front of it before `in_end`,
// kLayoutRoom bytes of room are in front of `out_end`, and fewer than `most`
// lines are laid out; it tells how many, moves `in` and `out` past them and
// leaves the start of the last one in `last` (which the listing reads only
// to learn whether any line was laid out since it set it). It may have
// written up to kLayoutRoom bytes from where `out` is left. A kernel that
// lays out lines in two passes keeps its piece in `pieces`, and without one
// lays out one line at a time.
struct LineLayout {
  const char* in;
  const char* in_end;
  char* out;
  char* out_end;
  std::size_t columns;  // at most 72
  std::size_t hole;     // at most 8
  const std::uint64_t* prefixes;
  std::size_t most;
  const char* last = nullptr;
  LinePieces* pieces = nullptr;
};
inline constexpr std::size_t kLayoutRoom = 8 + kLineFieldLength + 2;

// Plain error-file lines from `in` on, echoed one after another from `out`
// on as the console's block holds them: for each line the first
// `start_length` bytes of `start` as they stand in memory, then its written
// characters, and when it has `split` or more, the first two of those bytes
// put after the first `split` of them
// (the echo goes on as a console line of its own). It goes on as long as
// the next line is a common one with a window's bytes in front of it before
// `in_end`, with the room for its echo in front of `out_end` (a field's
// length more than `start_length`, and two bytes more for a split echo). A
// line it takes but does not echo, one whose field holds kMessageMarker or
// a split one without its room, it reads into `field` as take_error_line
// does, with its parts in `parts`, and then stops. It moves `in` and `out`
// past what it took and wrote, and may have written a field's length and
// `start_length` bytes from where `out` is left.
struct EchoLayout {
  const char* in;
  const char* in_end;
  char* out;
  char* out_end;
  std::uint64_t start;
  std::size_t start_length;  // at most 8
  std::size_t split;         // at most 78
  char* field;
  FieldParts parts{};
};

struct LineKernel {
  std::string_view name;
  // ReadLine's fast path: when the line at `in` is a common one with a
  // window's bytes in front of it before `in_end`, fills the 80 characters at
  // `field` as ReadLine would and tells the bytes the line takes, its LF
  // included; else 0, and the field may have been written.
  std::size_t (*take_line)(const char* in, const char* in_end, char* field);
  // Lays out common lines as lines of a disk file (LineLayout).
  std::size_t (*lay_out_lines)(LineLayout& layout);
  // Finds the parts of the 80 characters at `field`; the text is the
  // `length` (1 to 80) characters at `text`.
  FieldParts (*find_parts)(const char* field, const char* text, std::size_t length, char after);
  // take_line for an error-file line, which scans the line where it lies in
  // the block as well: when it takes the line, `parts` are what find_parts
  // gives for the field with kMessageMarker and kNumberFieldEnd.
  std::size_t (*take_error_line)(const char* in, const char* in_end, char* field,
                                 FieldParts& parts);
  // Echoes a run of plain error-file lines (EchoLayout); true when it read
  // a line into the field that it did not echo.
  bool (*echo_lines)(EchoLayout& layout);
};

// A kernel built for this processor family, with the test of whether the
// processor it runs on has the instructions it needs.
struct BuiltKernel {
  const LineKernel* kernel;
  bool (*runs_here)();
};

// The kernels built for this processor family, best first; the portable
// kernel, which runs everywhere, is always the last.
std::span<const BuiltKernel> BuiltLineKernels();

// The kernel the run uses. It is chosen before main, as the best one this
// processor runs, and is the one record of the run kept outside it: it
// describes the processor, not the run, and a call through it pays no check
// of whether it has been chosen. (A declaration, initialized in
// line_kernel.cc: clang-tidy reads the program's entry, built without
// thread-safe statics, as if it could be initialized here.)
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers)
extern const LineKernel* active_line_kernel;
inline const LineKernel& ActiveLineKernel() {
  return *active_line_kernel;
}

// Makes the run use the kernel of that name from now on (the tests try every
// one). False, and nothing changed, when it is not built or this processor
// cannot run it.
bool UseLineKernel(std::string_view kernel_name);

// For every column, a window into this table chooses either the text's byte
// (0xff) or a blank (0). A plain array, so that the kernels use no function
// of the standard library's (kernels/vector_kernel.h tells why).
struct KeepText {
  char bytes[2 * kLineFieldLength];
};
inline constexpr KeepText kKeepText = [] {
  KeepText keep{};
  for (std::size_t i = 0; i < kLineFieldLength; ++i) keep.bytes[i] = static_cast<char>(0xff);
  return keep;
}();

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_LINE_KERNEL_H_
