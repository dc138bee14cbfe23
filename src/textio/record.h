// The record rules, which the console and every device follow: a record's
// first character is its control character, which is not shown but selects
// the line movement written before the rest of the record, and the line end
// is written only when the next line begins.
#ifndef ZENTO_TEXTIO_RECORD_H_
#define ZENTO_TEXTIO_RECORD_H_

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace zento::textio {

// A device receives its records through a buffer of this size; a longer
// record reaches it in pieces of this size.
inline constexpr std::size_t kRecordBufferSize = 132;
// The longest line movement a control character selects.
inline constexpr std::size_t kLongestMovement = 6;

// What a record's control character writes before the rest of the record.
struct ControlCharacter {
  char control;
  std::string_view when_line_open;
  std::string_view when_no_line_open;
};

inline constexpr ControlCharacter kControlCharacters[] = {
    {'0', "\r\n\r\n", "\r\n"},            // an empty line before this one
    {'1', "\r\n\f\b \r", "\r\n\f\b \r"},  // a new page
    {'+', "\r", "\r"},                    // over the line before
};
// A blank, and every character not in the table: the next line.
inline constexpr ControlCharacter kNextLine = {' ', "\r\n", ""};

// The line movement a record's control character selects.
constexpr std::string_view LineMovement(char control, bool line_open) {
  const ControlCharacter* entry = &kNextLine;
  for (const ControlCharacter& c : kControlCharacters) {
    if (c.control == control) entry = &c;
  }
  return line_open ? entry->when_line_open : entry->when_no_line_open;
}

// The record output: hands the record with control character `control` and
// the text after it to `put` in pieces, each as put(movement, text): the
// first piece is the line movement and at most a buffer's worth of the text,
// each further one (movement empty) the next buffer's worth. After it the
// destination's line is open.
template <typename Put>
void OutputRecord(char control, std::string_view text, bool line_open, Put&& put) {
  std::size_t n = std::min(text.size(), kRecordBufferSize);
  put(LineMovement(control, line_open), text.substr(0, n));
  for (text.remove_prefix(n); !text.empty(); text.remove_prefix(n)) {
    n = std::min(text.size(), kRecordBufferSize);
    put(std::string_view(), text.substr(0, n));
  }
}

// The same for a record given whole, its control character first; an empty
// record is taken as a blank.
template <typename Put>
void OutputRecord(std::string_view record, bool line_open, Put&& put) {
  char control = record.empty() ? ' ' : record.front();
  std::string_view text = record;  // not substr, which can throw
  if (!text.empty()) text.remove_prefix(1);
  OutputRecord(control, text, line_open, put);
}

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_RECORD_H_
