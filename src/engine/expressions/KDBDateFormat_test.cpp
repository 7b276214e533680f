/*
 * Tests the date-format class through its public results: the token list a format text is cut
 * into, the longest text and the data type a format implies, a fixed moment written in every
 * keyword, and texts read back into dates and times, including the errors raised for bad input.
 */
#include "engine/expressions/KDBDateFormat.h"

#include <gtest/gtest.h>

#include "engine/base/KDBException.h"

namespace {

TEST(KDBDateFormat, Tokens) {
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").DebugGetTotenList(),
            "1 <dfDD> = 'DD'\r\n2 <dfText> = '.'\r\n3 <dfMM> = 'MM'\r\n4 <dfText> = '.'\r\n5 <dfYYYY> = 'YYYY'\r\n");
  // Keywords are found regardless of case, and the token keeps the format's own letters, here
  // lower case.
  EXPECT_EQ(TDateFormater("month").DebugGetTotenList(), "1 <dfMONTH> = 'month'\r\n");
  EXPECT_EQ(TDateFormater("HH24:NN").DebugGetTotenList(),
            "1 <dfHH24> = 'HH24'\r\n2 <dfText> = ':'\r\n3 <dfNN> = 'NN'\r\n");
  // An apostrophe-quoted run may hold a double quote, a double-quoted run an apostrophe, and two
  // double quotes in a row give an empty literal; the letters o and k form no keyword, so they
  // stay text.
  EXPECT_EQ(TDateFormater("'D\"x'\"'\"\"\"ok").DebugGetTotenList(),
            "1 <dfText> = 'D\"x'\r\n2 <dfText> = '''\r\n3 <dfText> = ''\r\n4 <dfText> = 'ok'\r\n");
  // Letters outside quotes are keywords where they can be: the "n" of "Dne" is the minute.
  EXPECT_EQ(TDateFormater("Dne: DD").DebugGetTotenList(),
            "1 <dfD> = 'D'\r\n2 <dfN> = 'n'\r\n3 <dfText> = 'e: '\r\n4 <dfDD> = 'DD'\r\n");
  // 2 for DD, 1 for the dot, 1 for the space and 4 for YYYY leave 9 characters for the longest
  // month name.
  EXPECT_EQ(TDateFormater("DD.MONTH YYYY").GetStringMaxSize(), 17);
  // The terms follow the format: 4 for RM, 1 for Q, 12 for DAY and 3 for DDD, each separated by
  // one space.
  EXPECT_EQ(TDateFormater("RM Q DAY DDD").GetStringMaxSize(), 4 + 1 + 1 + 1 + 12 + 1 + 3);
  EXPECT_EQ(TDateFormater("HH:NN AMPM").GetDataType(), aftTime);
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetDataType(), aftDate);
  EXPECT_EQ(TDateFormater("DD HH").GetDataType(), aftDateTime);
  // A format with no date and no time parts falls to the otherwise case and counts as a date-time.
  EXPECT_EQ(TDateFormater("'text'").GetDataType(), aftDateTime);
}

TEST(KDBDateFormat, ToString) {
  // 1 February 2013 is day 32 of its year, in the first quarter, in Roman month II, at 14:05:09 in
  // the afternoon.
  const TDateTime moment = EncodeDate(2013, 2, 1) + EncodeTime(14, 5, 9, 0);  // a Friday
  struct TCase {
    const char* Format;
    const char* Text;
  } cases[] = {
      {"DD.MM.YYYY", "01.02.2013"}, {"D.M.YY", "1.2.13"},     {"YEAR Q RM", "2013 1 II"},
      {"DY DW", "32 5"},            {"HH24:NN:SS", "14:05:09"}, {"H24 N S", "14 5 9"},
      {"HH12 H AMPM", "02 2 PM"},   {"MONTH/MON", "únor/úno"}, {"DAY DDD", "pátek pá"},
  };
  // The message names the format, so a failing case shows which one.
  for (const auto& c : cases) EXPECT_EQ(TDateFormater(c.Format).ToString(moment), c.Text) << c.Format;
  // The 12-hour hour counts from 0, so 12:30 is written 00:30 PM rather than 12:30 PM.
  EXPECT_EQ(TDateFormater("HH:NN AMPM").ToString(EncodeTime(12, 30, 0, 0)), "00:30 PM");
  EXPECT_EQ(TDateFormater("AMPM").ToString(EncodeTime(11, 59, 0, 0)), "AM");
  // 1e9 days lies far beyond the year 9999.
  EXPECT_THROW(TDateFormater("YYYY").ToString(1e9), EConvertError);
}

TEST(KDBDateFormat, ToDate) {
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").ToDate("01.02.2013"), EncodeDate(2013, 2, 1));
  // With a quarter and no month, quarter 3 gives its first month, July.
  EXPECT_EQ(TDateFormater("Q/DD/YYYY").ToDate("3/01/2013"), EncodeDate(2013, 7, 1));
  // A year alone does not make a date in that year: the result is 0.
  EXPECT_EQ(TDateFormater("YYYY").ToDate("2013"), 0.0);
  EXPECT_EQ(TDateFormater("D.M.YY").ToDate("1.2.29"), EncodeDate(2029, 2, 1));
  // Two-digit years up to 29 land in the 2000s; 30 and above land in the 1900s.
  EXPECT_EQ(TDateFormater("D.M.YY").ToDate("15.12.30"), EncodeDate(1930, 12, 15));
  EXPECT_EQ(TDateFormater("HH:NN AMPM").ToDate("00:30 PM"), EncodeTime(12, 30, 0, 0));
  // The AM/PM word is read regardless of case; 07 pm becomes 19 hours.
  EXPECT_EQ(TDateFormater("HH:NN ampm").ToDate("07:05 pm"), EncodeTime(19, 5, 0, 0));
  EXPECT_EQ(TDateFormater("H:N:S").ToDate("7:5:9"), EncodeTime(7, 5, 9, 0));
  // Before day zero the time counts away from it, so noon on 1.1.1800 is half a day below the
  // date's own value.
  EXPECT_EQ(TDateFormater("DD.MM.YYYY HH24:NN").ToDate("01.01.1800 12:00"), EncodeDate(1800, 1, 1) - 0.5);
  // A day name outside the regional one is still accepted, and the date comes from the numbers
  // alone.
  EXPECT_EQ(TDateFormater("DAY DD.MM.YYYY").ToDate("Fri 01.02.2013"), EncodeDate(2013, 2, 1));
  // The literal den does not have to match the text dne; only its place is skipped.
  EXPECT_EQ(TDateFormater("\"den\" D.M.YYYY").ToDate("dne 1.2.2013"), EncodeDate(2013, 2, 1));
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").ToDate("1x.02.2013"), EConvertError);
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").ToDate("30.02.2013"), EConvertError);
  // Text that ends before the year place raises too.
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").ToDate("01.02"), EConvertError);
  try {
    TDateFormater("HH AMPM").ToDate("10 xm");
    ADD_FAILURE();
  } catch (const EKDBException& e) {
    EXPECT_EQ(e.NativeError(), 30129);
    EXPECT_NE(std::string(e.what()).find("AM/PM word expected, but 'xm' found"), std::string::npos);
  }
}

}  // namespace
