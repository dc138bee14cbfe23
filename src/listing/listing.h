// The shared fields of the listing: what the message scanner and the listing
// merge work on while the fortran file is turned into the output list file.
#ifndef ZENTO_LISTING_LISTING_H_
#define ZENTO_LISTING_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "listing/listing_line.h"
#include "textio/io.h"
#include "textio/text_field.h"
#include "textio/text_file.h"

namespace zento::listing {

// What the message scanner keeps from one fetch to the next, which nothing
// else changes: whether the next fetch is the run's first (its failures name
// other positions than the later ones'), and the written length of the
// message line it left pending in ErrorLine, found by the scan that read it.
class ScannerState {
 public:
  // The run's fetches begin again with the first.
  void Start() { first_fetch_ = true; }
  // A fetch begins; true when it is the run's first.
  bool BeginFetch() {
    bool first = first_fetch_;
    first_fetch_ = false;
    return first;
  }
  bool first_fetch() const { return first_fetch_; }
  // The fetch left a message line of this written length pending.
  void Found(std::size_t written) { message_written_ = written; }
  std::size_t message_written() const { return message_written_; }

 private:
  bool first_fetch_ = true;
  std::size_t message_written_ = 1;
};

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
  LineNumberField number;

  ScannerState scanner;
};

}  // namespace zento::listing

#endif  // ZENTO_LISTING_LISTING_H_
