// What the text line I/O of one run holds: the system it speaks to, the
// console, and the files that are open.
#ifndef ZENTO_TEXTIO_IO_H_
#define ZENTO_TEXTIO_IO_H_

#include <array>
#include <cstddef>

#include "platform/system.h"
#include "textio/console.h"
#include "textio/text_file.h"

namespace zento::textio {

// The fortran file, the error file and the output list file are open at
// once, no more.
inline constexpr std::size_t kMaxOpenFiles = 3;

struct Io {
  explicit Io(platform::System& system) : system(system), console(system) {}

  platform::System& system;
  ConsoleOut console;
  // The block size of the disk files opened from here on, at most kBlockSize.
  // Only speed depends on it; tests make it small to get many block reads
  // and writes out of a few lines.
  std::size_t block_size = kBlockSize;
  std::array<TextFile*, kMaxOpenFiles> open_files{};
  std::size_t open_count = 0;
  // The disk file being written (the output list file), whose block holds
  // what the console's collected records may have to take back.
  TextFile* written = nullptr;
};

inline std::size_t ConsoleOut::ListingMark(const Io& io) {
  return io.written != nullptr ? io.written->writer.used() : 0;
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_IO_H_
