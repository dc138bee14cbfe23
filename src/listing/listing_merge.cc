#include "listing/listing_merge.h"

#include <array>
#include <cstring>
#include <limits>

#include "listing/message_scanner.h"
#include "textio/run_end.h"

namespace zento::listing {
namespace {

using textio::Position;

// Only columns 1 to 72 of a fortran line are program text; 73 to 80 held
// sequence numbers on cards and never reach the listing.
constexpr std::size_t kListedColumns = 72;
constexpr std::size_t kTextColumn = LineNumberField::kWidth + 1;

// Writes every pending message whose line the listing has reached: the line
// it names is listed already, or it names line 0 or below.
void WriteDueMessages(Listing& listing) {
  while (listing.message_pending && listing.ErrorLineNumber <= listing.LineCount) {
    WriteMessageLine(listing);
    FetchMessage(listing);
  }
}

}  // namespace

void LineNumberField::Advance() {
  if (wide_) return;
  std::size_t i = digits_.size() - 1;
  while (digits_[i] == '9') digits_[i--] = '0';
  digits_[i] = digits_[i] == ' ' ? '1' : static_cast<char>(digits_[i] + 1);
  if (i < kSpare) wide_ = true;
}

bool CountLine(std::int32_t& count) {
  if (count == std::numeric_limits<std::int32_t>::max()) return false;
  ++count;
  return true;
}

void WriteListingLine(Listing& listing) {
  std::array<char, kTextColumn + kListedColumns> line;
  std::memcpy(line.data(), listing.number.columns(), LineNumberField::kWidth);
  line[LineNumberField::kWidth] = ' ';
  // All 72 columns are copied, a fixed size the compiler does in a few moves,
  // and the line is cut to its written length when it is written.
  std::memcpy(line.data() + kTextColumn, listing.SourceLine.data(), kListedColumns);
  std::size_t n = textio::WrittenLength(listing.SourceLine.data(), kListedColumns);
  textio::WriteLine(listing.io, listing.list_file, {line.data(), kTextColumn + n},
                    Position::kWriteListingLine);
}

void WriteMessageLine(Listing& listing) {
  std::size_t n = textio::WrittenLength(listing.ErrorLine);
  textio::WriteLine(listing.io, listing.list_file, {listing.ErrorLine.data(), n},
                    Position::kWriteMessageLine);
}

void WriteListing(Listing& listing) {
  listing.LineCount = 0;
  listing.ErrorLineNumber = 99999;
  FetchMessage(listing);
  WriteDueMessages(listing);
  while (textio::ReadLine(listing.io, listing.fortran_file, listing.SourceLine,
                          Position::kReadSourceLine)) {
    if (!CountLine(listing.LineCount)) {
      textio::FailRun(listing.io, textio::Failure::kLineCountOverflow, Position::kReadSourceLine,
                      textio::Operation::kRead, listing.fortran_file.name.view());
    }
    listing.number.Advance();
    WriteListingLine(listing);
    WriteDueMessages(listing);
  }
  // The fortran file has ended: whatever the error file still holds comes
  // after the last listing line, so that no message is lost.
  while (listing.message_pending) {
    WriteMessageLine(listing);
    FetchMessage(listing);
  }
}

}  // namespace zento::listing
