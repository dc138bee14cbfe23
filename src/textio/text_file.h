// TextFile: one open file of the run, and the rules by which lines are read
// from it and written to it.
#ifndef ZENTO_TEXTIO_TEXT_FILE_H_
#define ZENTO_TEXTIO_TEXT_FILE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/system.h"
#include "textio/block_writer.h"
#include "textio/failure.h"
#include "textio/text_field.h"
#include "textio/utf8.h"

namespace zento::textio {

struct Io;

// Disk files are read and written in blocks of this size. The line rules do
// not depend on it; only speed does. Measured with bench/run.sh's input (the
// 4,000,000-line, 200 MB fortran file, a message every 50 lines, output to a
// file), median wall time of 11 alternating rounds as a ratio to a dd copy
// (bs=128K) of the same file in the same round, before the listing's fast
// path:
//
//   block    16 KiB  32 KiB  64 KiB  128 KiB  256 KiB  1 MiB
//   zento    4.0     3.5     3.3     3.2      4.1      4.0
//
// With the fast path, 9 alternating pairs against this size (load average
// about 2 on 15 cores): 64 KiB 1.024, 256 KiB 0.984, 512 KiB 0.964. The
// larger blocks buy 2 to 4 percent, but each of the three files touches its
// whole block, and at 512 KiB the peak memory of a long run nears 4 MB.
// BLOCK_SIZE=N bench/run.sh measures another size against this one.
#ifdef ZENTO_BLOCK_SIZE
inline constexpr std::size_t kBlockSize = ZENTO_BLOCK_SIZE;
#else
inline constexpr std::size_t kBlockSize = std::size_t{128} * 1024;
#endif

// A file name as opened: leading and trailing blanks removed. A name taken
// from the command line has at most 80 characters, one typed at the file-name
// prompt at most 79: file setup refuses a longer one rather than cut it into
// another name. The bound here cuts by characters, never inside one.
class FileName {
 public:
  static constexpr std::size_t kMaxCharacters = 81;
  static constexpr std::size_t kCapacity = kMaxCharacters * kMaxCharacterBytes;
  FileName() = default;
  explicit FileName(std::string_view text);
  std::string_view view() const { return {text_.data(), length_}; }
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, kCapacity + 1> text_{};
  std::size_t length_ = 0;
};

// Two names are the same name when they are equal ignoring the case of the
// letters A to Z.
bool SameName(std::string_view a, std::string_view b);

// The device a file name stands for: its base is one of the DOS device names,
// in any letter case. The base is the part before the last "." of the name's
// last component, or the whole name when that component has no "."; so
// "con.lst" is the console, "con.d/list" a file in the directory "con.d".
std::optional<platform::Device> DeviceNamed(std::string_view name);

enum class OpenMode {
  kRead,      // an existing file, read only
  kExisting,  // an existing file, read-write, else read-only, else write-only
  kCreate,    // a new file; fails if one exists
  kInPlace,   // an existing device, FIFO or link, written where it is (not yet truncated)
};

enum class Disposal { kKeep, kDelete };

struct TextFile {
  FileName name;
  platform::Handle handle;
  platform::FileId id;
  Position opened_at = Position::kStartOfRun;  // a failure of the opening found later names it
  bool open = false;
  std::optional<platform::Device> device;
  bool writing = false;
  bool line_open = false;  // a device record whose line end is still owed
  bool at_end = false;
  std::size_t block_size = kBlockSize;  // set from Io::block_size at opening
  // The file's block: while reading, the current block; while writing, the
  // bytes not yet written out.
  // It is part of the record, so that a run holds all its memory before it
  // touches any file.
  std::array<char, kBlockSize> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  BlockWriter writer;  // while writing a disk file or a device of its own
};

// Opens the file under `name` and enters it in the open-file list. A name
// that is the same name as an open file's fails with 6413; every other
// failure ends the run with the failure its fault gives.
void OpenText(Io& io, TextFile& file, std::string_view name, OpenMode mode, Position position);

// Cuts a file opened in place to length 0, once it is known to be no input.
void TruncateText(Io& io, TextFile& file, Position position);

// Fills `field` with the next line and tells whether there was one; at the
// end of the file the field is left as it was. This is where the line rules
// are defined; the line kernels (line_kernel.h) take only the common line,
// on which the tests show that they agree with this.
bool ReadLine(Io& io, TextFile& file, LineField& field, Position position);

// Writes a line that WriteLine does not put straight into the block: to a
// device as one record, or to a disk file in pieces, writing out each block
// that fills up.
void WriteLineThroughBlock(Io& io, TextFile& file, std::string_view text, Position position);

// Writes `text` as one line: on a disk file followed by CR LF, on a device as
// one record whose first character is its control character. The common case,
// a disk line that fits in its block, is here in the header so that the
// listing does not pay a call for each line.
inline void WriteLine(Io& io, TextFile& file, std::string_view text, Position position) {
  if (file.device || !file.writer.TryPutLine(text)) WriteLineThroughBlock(io, file, text, position);
}

// Closes the file (doing nothing when it is not open), writing out what its
// buffer holds, and keeps or deletes it. A deletion never removes a file
// that is open in the run: should the name have come to stand for one, it
// stays, and the run fails as the file's opening would have (6413).
void CloseText(Io& io, TextFile& file, Disposal disposal, Position position);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_TEXT_FILE_H_
