#include <gtest/gtest.h>

#include "textio/failure.h"
#include "textio/run_end.h"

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

TEST(FailureReport, EveryFailureHasAMessageOfItsOwn) {
  for (const FailureText& a : kFailureTexts) {
    EXPECT_FALSE(a.message.empty());
    for (const FailureText& b : kFailureTexts) {
      if (&a != &b) {
        EXPECT_NE(a.message, b.message);
      }
    }
  }
}

}  // namespace
}  // namespace zento::textio
