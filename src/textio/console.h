// The console: text shown as records whose first character is the control
// character, with each line end written only when the next line begins.
#ifndef ZENTO_TEXTIO_CONSOLE_H_
#define ZENTO_TEXTIO_CONSOLE_H_

#include <string_view>

#include "platform/system.h"
#include "textio/block_writer.h"
#include "textio/failure.h"
#include "textio/io.h"

namespace zento::textio {

// A console line takes at most this many characters of a text.
inline constexpr std::size_t kConsoleLineLength = 79;

// The line movement a record's control character selects, written before the
// rest of the record.
std::string_view LineMovement(char control, bool line_open);

// Writes one record by the control-character rules and marks the line open.
platform::Fault PutRecord(platform::System& system, BlockWriter& out, bool& line_open,
                          std::string_view record);

// Shows the text on the console as one or more console lines.
void ShowText(Io& io, std::string_view text, Position position);

// Writes bytes to standard output directly, outside ConsoleOut: the open
// console line stays as it is.
void WriteDirect(Io& io, std::string_view bytes, Position position);

// Hands everything collected for standard output to the system.
void FlushStandardOutput(Io& io, Position position);

// Ends a record on standard output: on a terminal it is written at once.
platform::Fault EndStandardRecord(Io& io);

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_CONSOLE_H_
