#include "listing/listing_merge.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "listing/message_scanner.h"
#include "textio/io.h"

namespace zento::listing {
namespace {

using textio::Position;

// Writes every pending message whose line the listing has reached: the line
// it names is listed already, or it names line 0 or below.
void WriteDueMessages(Listing& listing) {
  while (listing.ErrorLineNumber && *listing.ErrorLineNumber <= listing.LineCount) {
    WriteMessageLine(listing);
    FetchMessage(listing);
  }
}

// The line the fast path may list up to: the pending message's.
std::int32_t LastLine(const Listing& listing) {
  return listing.ErrorLineNumber ? std::max(*listing.ErrorLineNumber, listing.LineCount)
                                 : std::numeric_limits<std::int32_t>::max();
}

// Where the fast path's run stands in the two files' blocks.
struct FastRun {
  Listing& listing;
  const char* taken_to;  // the fortran file's block is taken up to here
  char* put_from;        // the list file's block is filled up to here
};

// Hands the lines the run has listed on to the files and the listing.
void HandOn(FastRun& fast, const ListingRun& run) {
  fast.listing.fortran_file.Take(static_cast<std::size_t>(run.in - fast.taken_to));
  fast.listing.list_file.Put(static_cast<std::size_t>(run.out - fast.put_from),
                             Position::kWriteListingLine);
  fast.listing.LineCount = run.count;
  fast.listing.number = run.number;
}

// At a due line the run does, in their order, the calls the general path
// would make between two runs (hand on, the due messages, the free output,
// the next due line), so that every failure and every console mark stays
// where it was; only the run is not left and set up again.
void AtDueLine(ListingRun& run, void* context) {
  FastRun& fast = *static_cast<FastRun*>(context);
  HandOn(fast, run);
  WriteDueMessages(fast.listing);
  std::span<char> free = fast.listing.list_file.FreeOutput();
  fast.taken_to = run.in;
  fast.put_from = free.data();
  run.out = free.data();
  run.out_end = free.data() + free.size();
  run.last = LastLine(fast.listing);
}

// The fast path of the listing: lists the common lines of the fortran file
// straight from its block into the output list file's block, with the count
// and the number columns in locals (ListLines). At each line a message
// names it writes the messages due and goes on (AtDueLine); it hands back
// to ReadLine and WriteListingLine at a line it does not take (the block's
// end among them), when the output block is full, and before the line
// count's limit. Whenever it hands back, LineCount and the number columns
// are what the general path would have left. A device as output list file
// takes records, not CR LF lines: it is always written through WriteLine.
//
// Measured on bench/run.sh's base input (4,000,000 lines, 199 MB, a message
// every 50 lines), output to a file; median of 7 alternating rounds of wall
// time as a ratio to a dd copy (bs=128K) of the fortran file in the same
// round, load average 2.6 on 15 cores:
//
//   each line through ReadLine and WriteListingLine (before)   3.53
//   this fast path, AVX2                                       2.11
//   this fast path, SSE2                                       2.29
//   this fast path, portable code                              4.8
//
// Of that, the messages and their echo take 0.15: a run without any is 1.96
// on AVX2. The portable code measured then read a byte at a time; a processor
// without a vector kernel now has the portable kernel, over machine words.
//
// True when it listed a line.
bool ListCommonLines(Listing& listing) {
  std::span<const char> unread = listing.fortran_file.UnreadInput();
  std::span<char> free = listing.list_file.FreeOutput();
  FastRun fast{listing, unread.data(), free.data()};
  ListingRun run{unread.data(),
                 unread.data() + unread.size(),
                 free.data(),
                 free.data() + free.size(),
                 listing.LineCount,
                 LastLine(listing),
                 listing.number,
                 AtDueLine,
                 &fast};
  if (!ListLines(run)) return false;
  HandOn(fast, run);
  return true;
}

}  // namespace

bool CountLine(std::int32_t& count) {
  if (count == std::numeric_limits<std::int32_t>::max()) return false;
  ++count;
  return true;
}

void WriteListingLine(Listing& listing) {
  std::array<char, kTextColumn + kListedColumns> line;
  listing.number.Store(line.data());
  // All 72 columns are copied, a fixed size the compiler does in a few moves,
  // and the line is cut to its written length when it is written.
  std::memcpy(line.data() + kTextColumn, listing.SourceLine.data(), kListedColumns);
  std::size_t n = textio::WrittenLength(listing.SourceLine.data(), kListedColumns);
  textio::WriteLine(listing.list_file, {line.data(), kTextColumn + n}, Position::kWriteListingLine);
}

void WriteListing(Listing& listing) {
  listing.LineCount = 0;
  listing.ErrorLineNumber.reset();  // no message is pending before the first fetch
  listing.scanner.Start();
  FetchMessage(listing);
  WriteDueMessages(listing);
  while (true) {
    // The general path reads a line only where the fast path has stopped
    // at one it does not take.
    if (ListCommonLines(listing)) {
      WriteDueMessages(listing);
      continue;
    }
    if (!textio::ReadLine(listing.fortran_file, listing.SourceLine, Position::kReadSourceLine)) {
      break;
    }
    if (!CountLine(listing.LineCount)) {
      textio::FailRun(listing.io, textio::Failure::kLineCountOverflow, Position::kReadSourceLine,
                      textio::Operation::kRead, listing.fortran_file.name().view());
    }
    listing.number.Advance();
    WriteListingLine(listing);
    WriteDueMessages(listing);
  }
  // The fortran file has ended: whatever the error file still holds comes
  // after the last listing line, so that no message is lost.
  while (listing.ErrorLineNumber) {
    WriteMessageLine(listing);
    FetchMessage(listing);
  }
}

}  // namespace zento::listing
