// The listing merge: every line of the fortran file under its number, and
// each compiler message as soon as the listing has reached the line it names.
#ifndef ZENTO_LISTING_LISTING_MERGE_H_
#define ZENTO_LISTING_LISTING_MERGE_H_

#include <cstdint>

#include "listing/listing.h"
#include "textio/failure.h"
#include "textio/text_file.h"

namespace zento::listing {

// Writes the whole output list file; returns at the end of the fortran file,
// with every message of the error file written and the error file read to
// its end.
void WriteListing(Listing& listing);

// The number in six columns, a blank, and columns 1 to 72 of SourceLine at
// their written length.
void WriteListingLine(Listing& listing);

// ErrorLine at its written length. Here in the header, so that the run
// with a message for every line pays no call for it.
inline void WriteMessageLine(Listing& listing) {
  textio::WriteLine(listing.list_file,
                    {listing.ErrorLine.data(), listing.scanner.message_written()},
                    textio::Position::kWriteMessageLine);
}

// Counts one more line. False when the count would pass 2,147,483,647.
bool CountLine(std::int32_t& count);

}  // namespace zento::listing

#endif  // ZENTO_LISTING_LISTING_MERGE_H_
