// The two scans that every line of a run goes through, done a vector at a
// time: listing the common fortran-file line straight from the block read
// into the output list file's block, and finding the parts of an error-file
// line. The vector code itself is in line_scan.cc, chosen once per run for
// the processor it runs on; this header only declares it.
#ifndef ZENTO_TEXTIO_LINE_SCAN_H_
#define ZENTO_TEXTIO_LINE_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "textio/text_field.h"

namespace zento::textio {

// The instructions the scans are done with. AVX2 where the processor has it,
// else SSE2, which every x86-64 processor has; plain C++ elsewhere.
enum class VectorPath { kPortable, kSse2, kAvx2 };

// The best path this processor offers, decided when the program starts.
VectorPath ActiveVectorPath();
// Makes the scans use `path` from now on (the fuzzers try every one). False,
// and nothing changed, when this processor cannot run it.
bool UseVectorPath(VectorPath path);

// A listing line: the line number in six columns, a blank, then columns 1 to
// 72 of the line up to their last non-blank character (at least one
// character), then CR LF.
inline constexpr std::size_t kNumberColumns = 6;
inline constexpr std::size_t kListedColumns = 72;

// The bytes the listing's fast path needs in front of it: it looks at a whole
// window of the block read for a line's end, and writes a whole field's length
// of text (and the number and line end) at once into the output block.
inline constexpr std::size_t kListingWindow = 128;
inline constexpr std::size_t kListingRoom = kNumberColumns + 1 + kLineFieldLength + 2 + 8;

// What the fast path works on: the unread part of the fortran file's block,
// the free part of the output list file's block, and the listing's count and
// number columns, all taken in and handed back.
struct ListingRun {
  const char* in;
  const char* in_end;
  char* out;
  char* out_end;
  std::int32_t count;                       // the line count: the number of the last line listed
  std::int32_t last;                        // listing stops once `count` reaches this line
  std::array<char, kNumberColumns> number;  // the columns of `count`
};

// Lists lines from `run.in` into `run.out`, moving both on, as long as the
// next line is an ordinary one: it lies whole in the window in front of it,
// its text of at most 80 characters ends at an LF or a CR LF, the window and
// the room for its listing line are there, and `count` is below `last`.
// Every line listed is the one ReadLine would read; when at least one was,
// `field` is left holding the last of them, as ReadLine leaves it, and the
// result is true.
bool ListLines(ListingRun& run, LineField& field);

// ReadLine's fast path, on the same reading of the common line as ListLines:
// when the line at `bytes`, which has kListingWindow bytes in front of it, is
// one ListLines would take, fills the field as ReadLine would and gives the
// bytes the line takes; else 0, and the field may have been written.
std::size_t TakeLine(const char* bytes, LineField& field);

// The parts of an error-file line, found in one pass over its field.
struct ErrorLineParts {
  std::size_t written;  // its written length
  std::size_t marker;   // where its first ".FOR(" begins; the length when none
  std::size_t close;    // its first ")" after that marker; the length when none
};
ErrorLineParts ScanErrorLine(const LineField& line);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_LINE_SCAN_H_
