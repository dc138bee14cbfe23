// File names and the command line are UTF-8 inside the program; Windows hands
// them over, and takes them back, as UTF-16. These conversions are exact both
// ways, also for the unpaired surrogates that Windows allows in file names:
// such a surrogate keeps a three-byte form of its own (as in WTF-8), so that
// every name the system gives comes back to it unchanged.
#ifndef ZENTO_PLATFORM_WIDE_TEXT_H_
#define ZENTO_PLATFORM_WIDE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace zento::platform {

std::string WideToUtf8(std::u16string_view wide);

// The UTF-16 form of `text`, or nothing when the bytes are not UTF-8 (or the
// three-byte form of a surrogate); the caller then decides how to take them.
std::optional<std::u16string> Utf8ToWide(std::string_view text);

}  // namespace zento::platform

#endif  // ZENTO_PLATFORM_WIDE_TEXT_H_
