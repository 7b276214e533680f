/*
 * Checks text conversion of dates and times under the default settings, which are the fixed Czech
 * set because the environment names the C locale, and under the ICU settings of en_US and ja_JP.
 * Most cases use 1 February 2013 (serial 41306) at various times. Tests of year-less and two-digit
 * input compare against the current year read the same way the parser reads it. Failing Try calls
 * must leave the output variable untouched, and the Str variants must raise EConvertError with the
 * exact message.
 */
#include "platform/locale/DateTimeText.h"

#include <gtest/gtest.h>

namespace {

// The suite runs with LC_ALL=C: the default settings are the Czech ones.

const TDateTime Feb1st2013 = 41306;  // 1 February 2013, a Friday

// The date is positive, so simply adding the time fraction gives that time of day.
TDateTime At(int hour, int minute, int second, int msec = 0) {
  return Feb1st2013 + EncodeTime(hour, minute, second, msec);
}

// Returns the EConvertError message, or "no error" when nothing is thrown; other exceptions
// propagate and fail the test.
template <typename TAction>
std::string ConvertErrorOf(TAction action) {
  try {
    action();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no error";
}

int ThisYear() {
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  return year;
}

TEST(DateTimeText, CzechDatesAndTimesAsText) {
  EXPECT_EQ(DateToStr(Feb1st2013), "1.2.2013");
  EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 7, 0)), "9:05:07");
  EXPECT_EQ(DateTimeToStr(At(9, 5, 7)), "1.2.2013 9:05:07");
  EXPECT_EQ(DateTimeToStr(Feb1st2013), "1.2.2013");  // no time at midnight
  EXPECT_EQ(DateTimeToStr(EncodeTime(0, 0, 1, 0)), "30.12.1899 0:00:01");
}

TEST(DateTimeText, FormatDateTimePatternLetters) {
  const TDateTime value = At(21, 5, 7, 42);
  // Every case formats 21:05:07.042. In "yyyy/mm/dd" the mm follows a year, so it is the month,
  // and "/" becomes '.'. In "hh:mm am/pm" hour 21 becomes 09, the mm after hh is the minute, and
  // "pm" comes from the format itself.
  const std::pair<const char*, const char*> cases[] = {
      {"dd.mm.yyyy", "01.02.2013"},
      {"d.m.yy", "1.2.13"},
      {"yyyy/mm/dd", "2013.02.01"},  // "/" is the date separator
      {"hh:nn:ss.zzz", "21:05:07.042"},
      {"h:mm", "21:05"},  // m right after an hour is the minute
      {"h:n:s.z", "21:5:7.42"},
      {"hh:mm am/pm", "09:05 pm"},  // am/pm copies its own letters
      {"h A/P", "9 P"},
      {"h ampm", "9 odp."},  // ampm writes the settings' word
      {"ddd dddd mmm mmmm", "pá pátek úno únor"},
      {"'dne' d. \"mm\"", "dne 1. mm"},  // quoted text is literal
      {"ddddd", "1.2.2013"},
      {"c", "1.2.2013 21:05:07"},
      {"t", "21:05"},
      {"tt", "21:05:07"},
      {"d.MM.YYYY", "1.02.2013"},  // letters in either case
  };
  for (const auto& [format, text] : cases) EXPECT_EQ(FormatDateTime(format, value), text) << format;
}

TEST(DateTimeText, CzechDatesParseInDayMonthYearOrder) {
  // The last three cases check a leap day and the first and last dates of the calendar range.
  // "01.02.13" relies on the window placing 13 in 2013.
  const std::pair<const char*, TDateTime> cases[] = {
      {"01.02.2013", Feb1st2013},   {"1.2.2013", Feb1st2013},  {"01.02.13", Feb1st2013},
      {" 1. 2. 2013 ", Feb1st2013},                             // blanks around the separators, a Czech habit
      {"1/2/2013", Feb1st2013},                                 // any punctuation separates
      {"1-2-2013", Feb1st2013},     {"1.2.2013.", Feb1st2013},  // a trailing date separator
      {"29.2.2012", 40968},         {"31.12.9999", 2958465},   {"1.1.0001", -693593},
  };
  for (const auto& [text, expected] : cases) {
    TDateTime value = -1;
    EXPECT_TRUE(TryStrToDate(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  // Two numbers are day and month, read in the short date's day-first order.
  EXPECT_EQ(StrToDate("1.2"), EncodeDate(ThisYear(), 2, 1));  // day and month of this year
  EXPECT_EQ(StrToDate("1. 2."), EncodeDate(ThisYear(), 2, 1));
}

TEST(DateTimeText, TwoDigitYearsFallWithinFiftyYearsOfNow) {
  const int year = ThisYear();
  // Builds "1.1." with the last two digits of y, zero-padded: 2013 gives "1.1.13", 2005 gives
  // "1.1.05".
  const auto twoDigits = [](int y) { return "1.1." + std::to_string(y % 100 / 10) + std::to_string(y % 10); };
  // The first and last years inside the window, plus the years next to now.
  for (int expected : {year - 50, year - 1, year, year + 49}) {
    int y, m, d;
    DecodeDate(StrToDate(twoDigits(expected)), y, m, d);
    EXPECT_EQ(y, expected) << twoDigits(expected);
  }
  EXPECT_EQ(StrToDate("1.1.013"), EncodeDate(13, 1, 1));  // three digits are taken as written
}

TEST(DateTimeText, InvalidDatesAreRefused) {
  // Reasons vary: "2013-02-01" reads 2013 as a day under day-first order; "1..2.2013" finds no
  // number after the first '.'; "9:05:07" has ':' which never separates a date; "1.2.2013 9:05"
  // leaves the time unread by a date-only parse.
  for (const char* text :
       {"31.02.2013", "29.2.2013", "0.1.2013", "1.13.2013", "", " ", "abc", "1.2.2013x", "1.2.2013 9:05", "2013-02-01",
        "1..2.2013", "1", "1.2.2013.5", "9:05:07", "1.2.10000000000", "  .  .    "}) {  // the last: an empty date edit
    TDateTime value = -1;
    EXPECT_FALSE(TryStrToDate(text, value)) << text;
    // Failure must not touch the output value.
    EXPECT_EQ(value, -1) << text;
  }
  EXPECT_EQ(ConvertErrorOf([] { StrToDate("31.02.2013"); }), "'31.02.2013' is not a valid date");
}

TEST(DateTimeText, TimesParseWithOptionalPartsAndAmPm) {
  const std::pair<const char*, TDateTime> cases[] = {
      {"9:05:07", EncodeTime(9, 5, 7, 0)},
      {"09:05", EncodeTime(9, 5, 0, 0)},
      {"9", EncodeTime(9, 0, 0, 0)},
      {" 23:59:59.999 ", EncodeTime(23, 59, 59, 999)},
      {"21:05:07.5", EncodeTime(21, 5, 7, 500)},   // a fraction of a second
      {"21:05:07,25", EncodeTime(21, 5, 7, 250)},  // the decimal comma as well
      {"9:05 PM", EncodeTime(21, 5, 0, 0)},
      {"9:05pm", EncodeTime(21, 5, 0, 0)},
      {"12:00 AM", 0},
      {"12:30 PM", EncodeTime(12, 30, 0, 0)},
      {"AM 9:05", EncodeTime(9, 5, 0, 0)},
      {"odp. 3:00", EncodeTime(15, 0, 0, 0)},  // the Czech PM word
  };
  for (const auto& [text, expected] : cases) {
    TDateTime value = -1;
    EXPECT_TRUE(TryStrToTime(text, value)) << text;
    EXPECT_DOUBLE_EQ(value, expected) << text;
  }
  for (const char* text :
       {"24:00", "9:60", "9:05:60", "13:00 PM", "0:30 AM", "9:05x", "", "9:", "9.05", "9:05:07.1234", "1.2.2013"}) {
    TDateTime value;
    EXPECT_FALSE(TryStrToTime(text, value)) << text;
  }
  EXPECT_EQ(ConvertErrorOf([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
}

TEST(DateTimeText, DateTimesParseADateThenATimeOrATimeAlone) {
  // "9:05:07" fails as a date (':' is not a date separator) and is read as a time on day 0.
  const std::pair<const char*, TDateTime> cases[] = {
      {"1.2.2013 9:05:07", At(9, 5, 7)},    {"01.02.2013   21:05", At(21, 5, 0)}, {"1.2.2013", Feb1st2013},
      {"1. 2. 2013 9:05 PM", At(21, 5, 0)}, {"9:05:07", EncodeTime(9, 5, 7, 0)},  // 30 December 1899
      {"29.12.1899 6:00", -1.25},  // the time of a negative date counts outward
  };
  for (const auto& [text, expected] : cases) {
    TDateTime value = -100;
    EXPECT_TRUE(TryStrToDateTime(text, value)) << text;
    EXPECT_DOUBLE_EQ(value, expected) << text;
  }
  // Each text fails both as a date-time and in the fallback to a time alone.
  for (const char* text : {"1.2.2013 25:00", "1.2.2013 9:05 x", "31.2.2013 9:05", "", "x 1.2.2013"}) {
    TDateTime value;
    EXPECT_FALSE(TryStrToDateTime(text, value)) << text;
  }
  EXPECT_EQ(ConvertErrorOf([] { StrToDateTime("1.2.2013 x"); }), "'1.2.2013 x' is not a valid date and time");
}

TEST(DateTimeText, TextRoundTripsUnderCzechSettings) {
  // The range ends are midnights, so DateTimeToStr writes no time for them and StrToDateTime reads
  // the date alone.
  for (TDateTime value : {At(0, 0, 1), At(9, 5, 7), At(23, 59, 59), TDateTime(2958465), TDateTime(-693593)}) {
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(value)), value) << DateTimeToStr(value);
  }
}

TEST(DateTimeText, AmericanSettingsReadAndWriteMonthFirst) {
  // Built from ICU data, so the short date pattern puts the month first and the time patterns have
  // an AM/PM field.
  const TFormatSettings us = FormatSettingsForLocale("en_US");
  EXPECT_EQ(DateToStr(Feb1st2013, us), "2/1/2013");
  EXPECT_EQ(TimeToStr(EncodeTime(21, 5, 7, 0), us), "9:05:07 PM");
  // Hour 0 shows as 12 on the 12-hour clock.
  EXPECT_EQ(TimeToStr(EncodeTime(0, 5, 7, 0), us), "12:05:07 AM");
  EXPECT_EQ(DateTimeToStr(At(21, 5, 7), us), "2/1/2013 9:05:07 PM");
  EXPECT_EQ(StrToDate("2/1/2013", us), Feb1st2013);
  // The same text that is 1 February under Czech settings is 2 January here.
  EXPECT_EQ(StrToDate("01.02.2013", us), EncodeDate(2013, 1, 2));  // month first
  EXPECT_DOUBLE_EQ(StrToDateTime("2/1/2013 9:05:07 PM", us), At(21, 5, 7));
  TDateTime value;
  // Month 13 under month-first order.
  EXPECT_FALSE(TryStrToDate("13/1/2013", value, us));
}

TEST(DateTimeText, YearFirstSettingsReadIsoLikeDates) {
  // Year-first order: three numbers are year, month, day and two are month, day; '-' is accepted
  // like any punctuation.
  const TFormatSettings ja = FormatSettingsForLocale("ja_JP");
  EXPECT_EQ(DateToStr(Feb1st2013, ja), "2013/02/01");
  EXPECT_EQ(StrToDate("2013/2/1", ja), Feb1st2013);
  EXPECT_EQ(StrToDate("2013-02-01", ja), Feb1st2013);
  EXPECT_EQ(StrToDate("2/1", ja), EncodeDate(ThisYear(), 2, 1));  // month and day
}

}  // namespace
