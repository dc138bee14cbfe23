// The shared fields of the listing: what the message scanner and the listing
// merge work on while the fortran file is turned into the output list file.
#ifndef ZENTO_LISTING_LISTING_H_
#define ZENTO_LISTING_LISTING_H_

#include <cstdint>
#include <optional>

#include "listing/listing_line.h"
#include "textio/io.h"
#include "textio/text_field.h"
#include "textio/text_file.h"

namespace zento::listing {

// Counts one more line. False when the count would pass 2,147,483,647.
bool CountLine(std::int32_t& count);

struct Listing {
  Listing(textio::TextIo& io, textio::TextFile& fortran_file, textio::TextFile& error_file,
          textio::TextFile& list_file)
      : io(io), fortran_file(fortran_file), error_file(error_file), list_file(list_file) {}

  textio::TextIo& io;
  textio::TextFile& fortran_file;
  textio::TextFile& error_file;
  textio::TextFile& list_file;

  textio::LineField SourceLine{};
  textio::LineField ErrorLine{};
  std::int32_t LineCount = 0;
  // The line that the pending compiler message in ErrorLine names; nothing
  // while no message waits, which after the first fetch means the error file
  // is exhausted. A message may name any line, 0 and -1 included.
  std::optional<std::int32_t> ErrorLineNumber;
  // ErrorLine's written length, found by the scan that read it.
  std::size_t error_line_written = 1;
  LineNumberField number;

  // The next fetch is the first of the run (its failures name other positions).
  bool first_fetch = true;
};

}  // namespace zento::listing

#endif  // ZENTO_LISTING_LISTING_H_
