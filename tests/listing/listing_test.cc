/*
 * Checks how two line counters behave at their limits: the printed one runs out of columns, the
 * stored one out of range.
 */
#include "listing/listing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "listing/listing_merge.h"

namespace zento::listing {
namespace {

std::string Columns(const LineNumberField& number) {
  return std::string(number.columns().data(), LineNumberField::kWidth);
}

TEST(LineNumberField, CountsInSixColumnsThenShowsAsterisks) {
  LineNumberField number;
  number.Advance();
  EXPECT_EQ(Columns(number), "     1");
  for (int i = 1; i < 10; ++i) number.Advance();
  EXPECT_EQ(Columns(number), "    10");
  // Stepping one by one passes through every carry up to the last number that fits six columns.
  for (int i = 10; i < 999999; ++i) number.Advance();
  EXPECT_EQ(Columns(number), "999999");
  number.Advance();
  EXPECT_EQ(Columns(number), "******");
  number.Advance();
  EXPECT_EQ(Columns(number), "******");
}

TEST(CountLine, StopsBeforeTheCountOverflows) {
  // One step is left: 2147483646 becomes 2147483647, and the next call must refuse and leave it
  // unchanged.
  std::int32_t count = std::numeric_limits<std::int32_t>::max() - 1;
  EXPECT_TRUE(CountLine(count));
  EXPECT_EQ(count, std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(CountLine(count));
  EXPECT_EQ(count, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace zento::listing
