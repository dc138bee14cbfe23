// The record of one run: its console and files, its arguments and the three
// file names.
#ifndef ZENTO_RUN_RUN_H_
#define ZENTO_RUN_RUN_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/system.h"
#include "textio/io.h"
#include "textio/text_field.h"
#include "textio/text_file.h"
#include "textio/utf8.h"

namespace zento::run {

// A file name from the command line keeps at most this many characters. The
// field has room for them at their longest in bytes; what they leave of it is
// blanks, like the rest of a field.
inline constexpr std::size_t kFileNameFieldLength = 64;
using FileNameField = textio::TextField<kFileNameFieldLength * textio::kMaxCharacterBytes>;

// The fields the listing's own vocabulary names (FortranFileName,
// NextArgument, and in the listing LineCount, SourceLine, ErrorLine) keep
// those names, in mixed case, so that a reader who knows the tool finds them
// by their names; the rest of a record is in the house style.
struct Run {
  // `block_size` is the disk files' (TextIo).
  Run(platform::System& system, std::span<const std::string_view> arguments,
      std::size_t block_size = textio::kBlockSize)
      : io(system, block_size), arguments(arguments) {}

  textio::TextIo io;
  // The command-line arguments without the program's own name.
  std::span<const std::string_view> arguments;

  FileNameField FortranFileName{};
  FileNameField ErrorFileName{};
  FileNameField ListFileName{};
  // The argument that the next blank file name is taken from.
  int NextArgument = 1;

  textio::TextFile fortran_file;
  textio::TextFile error_file;
  textio::TextFile list_file;
};

}  // namespace zento::run

#endif  // ZENTO_RUN_RUN_H_
