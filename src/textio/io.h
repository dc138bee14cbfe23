// TextIo: the text line I/O of one run. It owns what is open (the only record of
// it), the console and the end of the run, which closes whatever is still
// open: the console and every open file are given what they need when they
// are made or opened, and end the run through it.
#ifndef ZENTO_TEXTIO_IO_H_
#define ZENTO_TEXTIO_IO_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system.h"
#include "textio/console.h"
#include "textio/failure.h"
#include "textio/failure_report.h"
#include "textio/run_end.h"
#include "textio/text_file.h"

namespace zento::textio {

// The fortran file, the error file and the output list file are open at
// once, no more.
inline constexpr std::size_t kMaxOpenFiles = 3;

class TextIo final : public RunEnd {
 public:
  // `block_size` is the block size of the disk files, at most kBlockSize.
  // Only speed depends on it; tests make it small to get many block reads
  // and writes out of a few lines.
  explicit TextIo(platform::System& system, std::size_t block_size = kBlockSize)
      : system_(system), console_(system, *this), block_size_(block_size) {}
  TextIo(const TextIo&) = delete;
  TextIo& operator=(const TextIo&) = delete;

  platform::System& system() { return system_; }
  ConsoleOut& console() { return console_; }
  std::size_t block_size() const { return block_size_; }

  // Opens the file under `name` and enters it among the open files. A name
  // that is the same name as an open file's fails with 6413; every other
  // failure ends the run with the failure its fault gives, a name the system
  // rejects with 6412 naming `name_limit`, the most characters the name
  // could have where it was given.
  void Open(TextFile& file, std::string_view name, OpenMode mode, Position position,
            std::size_t name_limit = kFieldNameLimit);
  // Closes the file (doing nothing when it is not open), writing out what its
  // buffer holds, and keeps or deletes it.
  void Close(TextFile& file, Disposal disposal, Position position);
  bool IsOpen(const TextFile& file) const;
  std::size_t open_count() const { return open_count_; }

  // Closes every file still open, in the order they were opened, then the
  // console, and ends the process. A failure while closing is reported on its
  // own, the remaining files are closed all the same, and the status is 1.
  [[noreturn]] void Exit(int status);
  [[noreturn]] void Fail(Failure failure, Position position, Operation operation,
                         std::string_view name) override;
  // Refuses the name to be opened at `position` with 6412, which names the
  // limit that applied to it.
  [[noreturn]] void RefuseName(Position position, std::string_view name, std::size_t name_limit);

 private:
  [[noreturn]] void Report(const FailureReport& report);
  platform::System& system_;
  ConsoleOut console_;
  std::size_t block_size_;
  [[noreturn]] void FailAtShown(std::uint64_t shown, Failure failure, Position position,
                                Operation operation, std::string_view name) override;

  std::array<TextFile*, kMaxOpenFiles> open_files_{};
  std::size_t open_count_ = 0;
};

// The operations on open files under the names the run knows them by.
inline void OpenText(TextIo& io, TextFile& file, std::string_view name, OpenMode mode,
                     Position position, std::size_t name_limit = kFieldNameLimit) {
  io.Open(file, name, mode, position, name_limit);
}
inline void CloseText(TextIo& io, TextFile& file, Disposal disposal, Position position) {
  io.Close(file, disposal, position);
}

// The two ways a run ends, under the names the run and the listing know them
// by. ExitRun closes every file still open, in the order they were opened,
// then the console, and ends the process.
[[noreturn]] inline void ExitRun(TextIo& io, int status) {
  io.Exit(status);
}
// FailRun writes the failure report to standard error and ends the run with
// status 1.
[[noreturn]] inline void FailRun(TextIo& io, Failure failure, Position position,
                                 Operation operation, std::string_view name) {
  io.Fail(failure, position, operation, name);
}
// A name that is longer than `name_limit` characters, the most it may have
// where it was given, is refused with 6412, which says the limit.
[[noreturn]] inline void RefuseName(TextIo& io, Position position, std::string_view name,
                                    std::size_t name_limit) {
  io.RefuseName(position, name, name_limit);
}

// Takes the run's memory failures over: an allocation that fails ends the
// run with a failure report instead of an abort.
void ReportMemoryFailures(TextIo& io);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_IO_H_
