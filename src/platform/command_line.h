// Splitting a raw command line into arguments, by the rules of the Windows
// start-up code that DOS and Windows programs have always received their
// arguments from. On POSIX the shell has split the line already and the
// arguments are taken as delivered; Windows builds call this on the line the
// system hands over unsplit.
#ifndef ZENTO_PLATFORM_COMMAND_LINE_H_
#define ZENTO_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace zento::platform {

// The arguments of `line`, which holds the arguments only (without the
// program's own name). Blanks and tabs separate arguments; the line ends at a
// CR or a NUL; double quotes switch quoting; n backslashes before a quote give
// n/2 backslashes, and an odd n makes the quote literal.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments part of a whole command line as Windows hands it over: the
// program's own name skipped by the start-up rules, which read it apart from
// the arguments. A name that begins with a double quote runs to the next
// double quote, blanks and backslashes included; any other name runs to the
// first blank or tab. The blanks and tabs after it are left to the split.
std::string_view SkipProgramName(std::string_view command_line);

}  // namespace zento::platform

#endif  // ZENTO_PLATFORM_COMMAND_LINE_H_
