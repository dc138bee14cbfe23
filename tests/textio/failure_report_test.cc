#include "textio/failure_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

#include "support/failure_texts.h"
#include "textio/failure.h"

namespace zento::textio {
namespace {

TEST(FailureReport, HasThePositionTheNumberTheOperationAndTheMessage) {
  EXPECT_EQ(
      FailureReport(Failure::kNotFound, Position::kOpenFortranFile, Operation::kOpen, "main.for")
          .view(),
      "\r\nzento(52) : run-time error F6416: OPEN(main.for)\r\n"
      "- file, path or device not found\r\n");
  EXPECT_EQ(FailureReport(Failure::kBadCharacterInNumber, Position::kReadLineNumber,
                          Operation::kRead, "internal")
                .view(),
            "\r\nzento(113) : run-time error F6101: READ(internal)\r\n"
            "- invalid character in line number\r\n");
}

// Every failure number a run can end with, from the lowest to the highest.
constexpr int kReportedFailures[] = {6101, 6105, 6302, 6303, 6404, 6412, 6413, 6414,
                                     6415, 6416, 6417, 6421, 6422, 6500, 6501, 6700};

// Each of them has a text of its own, the one the tests expect; every other
// number between them has no text of its own, only the one they all share.
TEST(FailureReport, EveryFailureNumberHasAMessageOfItsOwn) {
  std::set<std::string_view> messages;
  for (int number : kReportedFailures) {
    std::string_view message = FailureMessage(static_cast<Failure>(number));
    EXPECT_FALSE(message.empty()) << number;
    EXPECT_TRUE(messages.insert(message).second) << number << " shares its message: " << message;
    EXPECT_EQ(message, testing::ExpectedMessage(number)) << number;
  }
  std::set<std::string_view> others;
  for (int number = kReportedFailures[0]; number <= std::end(kReportedFailures)[-1]; ++number) {
    if (std::ranges::find(kReportedFailures, number) != std::end(kReportedFailures)) continue;
    std::string_view message = FailureMessage(static_cast<Failure>(number));
    EXPECT_FALSE(messages.contains(message)) << number << " has the message of another";
    others.insert(message);
  }
  EXPECT_EQ(others.size(), 1U) << "the numbers without a message of their own share one";
}

}  // namespace
}  // namespace zento::textio
