// What a file being written holds about the console's records, so that a
// run ended at a console record the system did not take leaves the file as
// it was when that record was shown.
#ifndef ZENTO_TEXTIO_CONSOLE_MARKS_H_
#define ZENTO_TEXTIO_CONSOLE_MARKS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "textio/console.h"

namespace zento::textio {

// For each point of the console's output at which the file took in bytes
// after new records had been shown: how many bytes it held then.
class ConsoleMarks {
 public:
  // Before the file takes in more bytes, having `held` so far.
  void Note(ConsoleOut& console, std::uint64_t held) {
    if (console.shown_bytes() != noted_) [[unlikely]]
      Add(console, held);
  }
  // What the file held when the record holding byte `shown` of the
  // console's output was shown; nothing when it has taken in nothing since.
  std::optional<std::uint64_t> HeldAt(std::uint64_t shown) const;

 private:
  struct Mark {
    std::uint64_t shown;  // the console had been given this many bytes
    std::uint64_t held;   // and the file held this many
  };
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  // Marks are kept only for records not yet written out, at most one for
  // each; an echo record takes 3 to 84 bytes, so a console block holds a few
  // thousand. With room for fewer (256), the run with a message for every
  // line wrote the console twice as often; when they run out the console is
  // written out early, which nobody can tell from a full console block.
  static constexpr std::size_t kMarks = kCollectedOutputSize / 16;

  void Add(ConsoleOut& console, std::uint64_t held) {
    std::uint64_t shown = console.shown_bytes();
    // Marks of records the console has written out can no longer be asked
    // for: a failure is always of a record not yet written.
    if (count_ > 0 && marks_[count_ - 1].shown <= console.written_bytes()) count_ = 0;
    if (count_ == marks_.size()) [[unlikely]]
      MakeRoom(console);
    noted_ = shown;
    marks_[count_++] = {shown, held};
  }
  [[gnu::noinline]] void MakeRoom(ConsoleOut& console);

  std::array<Mark, kMarks> marks_;
  std::size_t count_ = 0;
  std::uint64_t noted_ = kNone;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_CONSOLE_MARKS_H_
