// TextFile: one open file of the run, and the rules by which lines are read
// from it and written to it. Which files are open is TextIo's (io.h), which
// opens and closes them; a TextFile reads and writes its own bytes.
#ifndef ZENTO_TEXTIO_TEXT_FILE_H_
#define ZENTO_TEXTIO_TEXT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/system.h"
#include "textio/block_writer.h"
#include "textio/console.h"
#include "textio/console_marks.h"
#include "textio/failure.h"
#include "textio/file_name.h"
#include "textio/run_end.h"
#include "textio/text_field.h"
#include "textio/utf16.h"

namespace zento::textio {

// Disk files are read and written in blocks of this size. The line rules do
// not depend on it; only speed does: a smaller block takes more system
// calls, a larger one more memory, since each of the three files touches
// its whole block. bench/run.sh's base case (a 4,000,000-line, 199 MB
// fortran file, a message every 50 lines, output to a file), median of 31
// alternating runs of CPU time (user + system) as a ratio to this size,
// load average 7 on 15 cores, and the run's peak memory:
//
//   block      64 KiB  128 KiB  256 KiB  512 KiB
//   CPU time   1.15    1.06     1.00     1.07
//   peak RSS   3.0 MB  3.1 MB   3.5 MB   4.2 MB
//
// BLOCK_SIZE=N bench/run.sh measures another size against this one.
#ifdef ZENTO_BLOCK_SIZE
inline constexpr std::size_t kBlockSize = ZENTO_BLOCK_SIZE;
#else
inline constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
#endif

// A list file the run created has its room on the disk set aside ahead of
// what is written, in pieces as large as what is set aside so far, between
// these two sizes; the largest bounds what a run killed outright leaves set
// aside past its listing. Measured on bench/run.sh's base case (4,000,000
// lines, a 230 MB listing on ext4), median per-round ratio of wall and CPU
// time to this build over 41 rounds of all five in turn (load average 5):
//
//   largest piece  none   1 MiB  4 MiB  16 MiB  64 MiB
//   wall           1.137  1.011  1.000  1.002   0.984
//   CPU            1.147  1.010  1.000  1.002   0.989
//
// Edited here, REF=HEAD bench/run.sh measures another size against this one.
inline constexpr std::uint64_t kFirstReserve = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kLargestReserve = std::uint64_t{4} << 20;

// The block of the description. An output list file that is standard output
// or standard error under another name is written in blocks of this size, so
// that the listing stands among the console's records as it would there.
inline constexpr std::size_t kDescribedBlockSize = 1024;

enum class OpenMode {
  kRead,      // an existing file, read only
  kExisting,  // an existing file, read-write, else read-only, else write-only
  kCreate,    // a new file; fails if one exists
  kInPlace,   // an existing device, FIFO or link, written where it is (not yet truncated)
};

enum class Disposal { kKeep, kDelete };

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  const FileName& name() const { return name_; }
  const platform::FileId& id() const { return id_; }
  const std::optional<platform::Device>& device() const { return device_; }

  // Fills `field` with the next line and tells whether there was one; at the
  // end of the file the field is left as it was. This is where the line rules
  // are defined; the line kernels (line_kernel.h) take only the common line,
  // on which the tests show that they agree with this.
  bool ReadLine(LineField& field, Position position);

  // Writes `text` as one line: on a disk file followed by CR LF, on a device
  // as one record whose first character is its control character. The common
  // case, a disk line that fits in its block, is here in the header so that
  // the listing does not pay a call for each line.
  void WriteLine(std::string_view text, Position position) {
    if (!device_) {
      side_.marks.Note(*console_, held());
      if (writer_.TryPutLine(text)) {
        // The line that fills the block writes it, and a failure is its own.
        if (writer_.full()) [[unlikely]]
          WriteOutBlock(Operation::kWrite, position);
        return;
      }
    }
    WriteLineThroughBlock(text, position);
  }

  // For a reader that takes a run of lines straight from the block: the
  // bytes read in and not yet taken, empty at the end of the file; Take
  // counts `count` of them as taken.
  std::span<const char> UnreadInput() const {
    return {buffer_.data() + position_, filled_ - position_};
  }
  void Take(std::size_t count) { position_ += count; }

  // For a writer that puts a run of whole lines straight into the block:
  // the free part of the block, empty on a device, which takes records; Put
  // counts in the `count` bytes put at its front, the lines written at
  // `position`.
  std::span<char> FreeOutput() {
    if (device_) return {};
    side_.marks.Note(*console_, held());
    return writer_.Free();
  }
  void Put(std::size_t count, Position position) {
    writer_.Filled(count);
    if (writer_.full()) [[unlikely]]
      WriteOutBlock(Operation::kWrite, position);
  }

  // Cuts a file opened in place to length 0, once it is known to be no input.
  void Truncate(Position position);

  // What the run's end does when the console failed at byte `shown` of its
  // output: the file gives up what it took in after that record was shown.
  void TakeBackTo(std::uint64_t shown);

 private:
  friend class TextIo;

  // What TextIo found when it opened the file on the system.
  struct Opening {
    FileName name;
    platform::Handle handle;
    platform::FileId id;
    std::optional<platform::Device> device;
    OpenMode mode;
    Position position;
    std::size_t block_size;
  };
  // TextIo gives the file what it opened and the parts of the run it works
  // with while it is open.
  void Open(platform::System& system, ConsoleOut& console, RunEnd& end, const Opening& opening);
  // Writes out what the file holds, gives the handle back and keeps or
  // deletes the file. A deletion never removes one of the files `spared`
  // (those still open in the run): should the name have come to stand for
  // one, it stays, and the run fails as the file's opening would have (6413).
  void Close(Disposal disposal, Position position, std::span<const platform::FileId> spared);

  std::uint64_t held() const { return written_ + writer_.used(); }
  bool ReadBlock(Position position);
  bool AssembleLine(LineField& field, Position position);
  // A line that WriteLine does not put straight into the block: to a device
  // as one record, or to a disk file in pieces, writing out each block that
  // fills up.
  void WriteLineThroughBlock(std::string_view text, Position position);
  void WriteRecord(std::string_view record, Position position);
  void PutBytes(std::string_view bytes, Position position);
  void WriteOutBlock(Operation operation, Position position);
  void ReserveAhead();
  void GiveBackReserved();

  platform::System* system_ = nullptr;
  ConsoleOut* console_ = nullptr;
  RunEnd* end_ = nullptr;
  FileName name_;
  platform::Handle handle_;
  platform::FileId id_;
  Position opened_at_ = Position::kStartOfRun;  // a failure of the opening found later names it
  std::optional<platform::Device> device_;
  bool writing_ = false;
  // A regular file the run created itself, which has room set aside ahead.
  bool created_ = false;
  bool line_open_ = false;  // a device record whose line end is still owed
  bool at_end_ = false;
  std::size_t block_size_ = kBlockSize;
  // The file's block: while reading, the current block; while writing, the
  // bytes not yet written out.
  // It is part of the record, so that a run holds all its memory before it
  // touches any file.
  std::array<char, kBlockSize> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  BlockWriter writer_;          // while writing a disk file or a device of its own
  std::uint64_t written_ = 0;   // bytes handed to the system before the block
  std::uint64_t reserved_ = 0;  // room on the disk set aside up to here; 0 when none is
  bool first_block_ = true;     // while reading: no block has been read yet

  // While reading, the text of a file that began with a UTF-16 mark, whose
  // raw block is as large as the file's; while writing a disk file or a
  // device of its own, the marks of the console's records. A file is never
  // both, so they share their memory; Open makes the one it is.
  union ReadOrWritten {
    ReadOrWritten() {}
    Utf16Input<kBlockSize> utf16;
    ConsoleMarks marks;
  } side_;
};

// The line operations under the names the listing knows them by.
inline bool ReadLine(TextFile& file, LineField& field, Position position) {
  return file.ReadLine(field, position);
}
inline void WriteLine(TextFile& file, std::string_view text, Position position) {
  file.WriteLine(text, position);
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_TEXT_FILE_H_
