// What the text line I/O of one run holds: the system it speaks to, the
// console, and the files that are open.
#ifndef ZENTO_TEXTIO_IO_H_
#define ZENTO_TEXTIO_IO_H_

#include <array>
#include <cstddef>

#include "platform/system.h"
#include "textio/block_writer.h"
#include "textio/text_file.h"

namespace zento::textio {

struct TextFile;

// Console output collected while standard output is not a terminal. Measured
// on the echo-heavy case, a 1,000,000-line fortran file with a message for
// every line (a 62 MB error file, all of it shown), standard output to a
// file; median wall time of 11 alternating rounds as a ratio to a dd copy
// (bs=128K) of the error file:
//
//   collected  4 KiB  16 KiB  64 KiB  256 KiB
//   zento      15.1   13.0    11.3    12.5
inline constexpr std::size_t kCollectedOutputSize = std::size_t{64} * 1024;
inline constexpr std::size_t kConsoleRecordSize = 132;

// At most the fortran file, the error file and the output list file are open
// at once; one more slot spares a check.
inline constexpr std::size_t kMaxOpenFiles = 4;

// ConsoleOut: the console on standard output.
struct ConsoleOut {
  bool line_open = false;  // a record has been written whose line end is owed
};

struct Io {
  explicit Io(platform::System& system);

  platform::System& system;
  ConsoleOut console;
  // Every byte for standard output passes through here, so console records,
  // the file-name prompt, the stop line and a listing sent to CON stay in
  // order. On a terminal each record is written when it is complete.
  BlockWriter standard_output;
  bool collect_output = false;
  // Once a write to standard output has failed and been reported, nothing
  // more is sent there: the end of the run does not report it again.
  bool output_failed = false;
  // The block size of the disk files opened from here on. Only speed depends
  // on it; tests make it small to get many block reads and writes out of a
  // few lines.
  std::size_t block_size = kBlockSize;
  std::array<TextFile*, kMaxOpenFiles> open_files{};
  std::size_t open_count = 0;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_IO_H_
