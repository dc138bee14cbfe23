/*
 * Builds the whole report during construction in a fixed member buffer, through two appenders that
 * share one fill count, so no step allocates.
 */
#include "textio/failure_report.h"

#include <algorithm>

namespace zento::textio {

FailureReport::FailureReport(Failure failure, Position position, Operation operation,
                             std::string_view name, std::size_t name_limit) {
  Append("\r\n");
  Append(kProgramTextName);
  Append("(");
  AppendNumber(static_cast<int>(position), 1);
  Append(") : run-time error F");
  AppendNumber(static_cast<int>(failure), 4);
  Append(OperationText(operation));
  Append(name);
  Append(")\r\n- ");
  if (failure == Failure::kOpenRejected) {
    Append(kRejectedNameText);
    AppendNumber(static_cast<int>(name_limit), 1);
    Append(" characters");
  } else {
    Append(FailureMessage(failure));
  }
  Append("\r\n");
}

// Text that no longer fits is cut at the buffer's end, so an overlong name costs the report its
// tail.
void FailureReport::Append(std::string_view text) {
  std::size_t n = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.data(), n, bytes_.data() + size_);
  size_ += n;
}

// Digits are produced lowest first, then reversed; `digits` is the least count, zero-padded, so 0
// with 1 gives "0".
void FailureReport::AppendNumber(int number, std::size_t digits) {
  std::array<char, 12> text{};
  std::size_t n = 0;
  for (auto value = static_cast<unsigned>(number); value != 0 || n < digits; value /= 10) {
    text[n++] = static_cast<char>('0' + value % 10);
  }
  std::reverse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  Append({text.data(), n});
}

}  // namespace zento::textio
