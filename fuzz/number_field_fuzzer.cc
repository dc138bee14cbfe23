// The number field of a compiler message line: where it stands in the line
// (FindNumberField) and what it reads as (ReadNumber), compared with a plain
// second reading of the rules. The field is handed over in a buffer of
// exactly its width, so a read beyond it is caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "expect.h"
#include "listing/message_scanner.h"
#include "support/reference.h"

namespace {

namespace listing = zento::listing;
namespace reference = zento::reference;

void CheckReading(std::string_view text) {
  std::size_t width = text.size();
  auto field = std::make_unique<char[]>(width);
  std::copy(text.begin(), text.end(), field.get());
  listing::NumberReading got = listing::ReadNumber(listing::NumberFormats[width - 1], field.get());
  reference::Number expected = reference::ReadNumber(text);
  ZENTO_EXPECT(got.failure.has_value() == (expected.failure != 0));
  if (got.failure) {
    ZENTO_EXPECT(static_cast<int>(*got.failure) == expected.failure);
  } else {
    ZENTO_EXPECT(got.value == expected.value);
  }
}

void CheckField(std::string_view bytes) {
  zento::textio::LineField line;
  line.fill(' ');
  std::copy_n(bytes.begin(), std::min(bytes.size(), line.size()), line.begin());
  std::optional<listing::NumberField> got = listing::FindNumberField(line);
  std::optional<reference::Field> expected =
      reference::FindField(std::string_view(line.data(), line.size()));
  ZENTO_EXPECT(got.has_value() == expected.has_value());
  if (got) {
    ZENTO_EXPECT(got->start == expected->start && got->width == expected->width);
    CheckReading(std::string_view(line.data() + got->start, got->width));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) {
    std::size_t width = 1 + static_cast<std::size_t>(data[0]) % listing::kLongestNumberField;
    std::string_view rest = bytes.substr(1);
    if (rest.size() >= width) {
      CheckReading(rest.substr(0, width));
    }
  }
  CheckField(bytes);
  return 0;
}
