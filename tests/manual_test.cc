// The manual page explains every failure a run can end with, under the
// number and the message the failure report shows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/failure_texts.h"
#include "support/temp_dir.h"

namespace zento::testing {
namespace {

// The page as it reads: the page writes an apostrophe as \(aq, so that it
// is not set as a typographic quote.
std::string PageText() {
  std::string source = ReadFile(ZENTO_MANUAL_PAGE);
  std::string text;
  std::string_view apostrophe = "\\(aq";
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (std::string_view(source).substr(i, apostrophe.size()) == apostrophe) {
      text += '\'';
      i += apostrophe.size() - 1;
    } else {
      text += source[i];
    }
  }
  return text;
}

TEST(ManualPage, ExplainsEveryFailure) {
  std::string page = PageText();
  for (const ExpectedFailureText& entry : kExpectedFailureTexts) {
    std::string number("F");
    number.append(std::to_string(entry.failure));
    std::string item("\n.B ");
    item.append(number).append("\n").append(entry.message);
    EXPECT_NE(page.find(item), std::string::npos) << number << " " << entry.message;
  }
}

}  // namespace
}  // namespace zento::testing
