#include "textio/console_marks.h"

namespace zento::textio {

void ConsoleMarks::MakeRoom(ConsoleOut& console) {
  console.WriteOut();
  count_ = 0;
}

std::optional<std::uint64_t> ConsoleMarks::HeldAt(std::uint64_t shown) const {
  // The first mark after the record: until then the file took in nothing.
  for (std::size_t i = 0; i < count_; ++i) {
    if (marks_[i].shown > shown) return marks_[i].held;
  }
  return std::nullopt;
}

}  // namespace zento::textio
