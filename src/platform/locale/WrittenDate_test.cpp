/*
 * Checks that every written form the reader accepts gives the first of January 2027. Malformed
 * dates, impossible days and months, wrong part counts and wrong digit counts must be refused.
 */
#include "platform/locale/WrittenDate.h"

#include <gtest/gtest.h>

namespace {

TEST(WrittenDateTest, ReadsTheFormsAPersonWrites) {
  const TDateTime firstOfJanuary = EncodeDate(2027, 1, 1);
  for (const char* text : {"1.1.2027", "01.01.2027", "1.1.27", "010127", "01012027", "1 .1 .2027", "01.01.27  ",
                           " 1. 1. 2027"}) {
    TDateTime date = 0;
    EXPECT_TRUE(TryReadWrittenDate(text, date)) << text;
    EXPECT_EQ(date, firstOfJanuary) << text;
  }
}

TEST(WrittenDateTest, RefusesWhatIsNoDate) {
  // The blank mask fails because its parts are empty. 32012027 fails because day 32 does not
  // exist.
  for (const char* text : {"", "  .  .    ", "31.2.2027", "1.13.2027", "1.1.202", "1.1", "1.1.2027.5", "0101270",
                           "1a.1.2027", "123.1.2027", "32012027"}) {
    TDateTime date = 0;
    EXPECT_FALSE(TryReadWrittenDate(text, date)) << text;
  }
}

}  // namespace
