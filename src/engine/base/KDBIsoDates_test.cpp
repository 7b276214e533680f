/*
 * Table-driven tests of the ISO date and time readers: each case names the reader to call, whether
 * the text must be accepted and the value expected. A second test checks that a well-formed but
 * impossible value raises EConvertError.
 */
#include "engine/base/KDBIsoDates.h"

#include <gtest/gtest.h>

namespace {

struct TIsoCase {
  const char* Text;
  bool (*Parse)(std::string_view, TDateTime&);
  bool Valid;
  TDateTime Expected;
};

TEST(KDBIsoDates, FixedWidthFieldsWithAnySingleSeparator) {
  const TDateTime feb1st = EncodeDate(2013, 2, 1);
  const TDateTime time = EncodeTime(10, 20, 30, 0);
  // The 1899-12-29 06:00 case gives -1.25, not -0.75: day -1 with a quarter day subtracted. The
  // 1800 case likewise takes half a day off its negative day number.
  const TIsoCase cases[] = {
      {"2013-02-01", TryParseIsoDate, true, feb1st},
      {"2013.02.01", TryParseIsoDate, true, feb1st},
      {"2013/02/01", TryParseIsoDate, true, feb1st},
      {"2013-02-01x", TryParseIsoDate, true, feb1st},  // one trailing character is tolerated
      {"2013-02-01xy", TryParseIsoDate, false, 0},
      {"01.02.2013", TryParseIsoDate, false, 0},
      {"2013-2-01", TryParseIsoDate, false, 0},
      {"20130201", TryParseIsoDate, false, 0},
      {"2013-02", TryParseIsoDate, false, 0},
      {"", TryParseIsoDate, false, 0},
      {"10:20:30", TryParseIsoTime, true, time},
      {"10-20-30", TryParseIsoTime, true, time},
      {"10:20", TryParseIsoTime, false, 0},
      {"1:20:30", TryParseIsoTime, false, 0},
      {"2013-02-01T10:20:30", TryParseIsoDateTime, true, feb1st + time},
      {"2013-02-01 10:20:30", TryParseIsoDateTime, true, feb1st + time},
      {"2013-02-01", TryParseIsoDateTime, false, 0},
      {"2013-02-01 10:20", TryParseIsoDateTime, false, 0},
      // Before day 0 the time is subtracted from the (negative) day.
      {"1800-01-01 12:00:00", TryParseIsoDateTime, true, EncodeDate(1800, 1, 1) - 0.5},
      {"1899-12-29 06:00:00", TryParseIsoDateTime, true, -1.25},
  };
  for (const TIsoCase& c : cases) {
    // Seeding with -1 means a reader that reports success without storing a value fails the
    // comparison.
    TDateTime result = -1;
    EXPECT_EQ(c.Parse(c.Text, result), c.Valid) << c.Text;
    // Only accepted texts are compared; the Expected of a rejected case is never read.
    if (c.Valid) {
      EXPECT_DOUBLE_EQ(result, c.Expected) << c.Text;
    }
  }
}

TEST(KDBIsoDates, AnImpossibleDateOrTimeOfTheFormRaisesTheEncoderError) {
  TDateTime result;
  EXPECT_THROW(TryParseIsoDate("2013-02-30", result), EConvertError);
  EXPECT_THROW(TryParseIsoTime("25:00:00", result), EConvertError);
  EXPECT_THROW(TryParseIsoDateTime("2013-13-01 10:00:00", result), EConvertError);
}

}  // namespace
