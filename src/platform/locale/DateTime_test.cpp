/*
 * Checks the calendar arithmetic behind TDateTime: encoding and decoding against known serial
 * numbers in both directions, refusal of impossible dates and times with their EConvertError
 * messages, time decoding for negative and near-midnight values, Sunday-first weekday numbers,
 * leap-year rules and the local clock functions.
 */
#include "platform/locale/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

struct TDateCase {
  int Year, Month, Day;
  TDateTime Value;
};

TEST(DateTime, DatesEncodeAndDecodeBothWays) {
  // The values straddle day 0 and the non-leap century years 1900 and 2100, and include the leap
  // day of 2000 and both ends of the valid range.
  const TDateCase cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 29, -1}, {1900, 3, 1, 61},        {2013, 2, 1, 41306}, {2000, 2, 29, 36585},
      {2000, 12, 31, 36891}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {2100, 3, 1, 73110}, {2012, 12, 31, 41274},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Value);
    int year, month, day;
    // The time is added away from zero, because a negative date's fraction counts outward: -1 -
    // 0.75 = -1.75 is still 29 December 1899, so DecodeDate must drop the time.
    DecodeDate(c.Value >= 0 ? c.Value + 0.75 : c.Value - 0.75, year, month, day);  // with a time of day
    EXPECT_EQ(year, c.Year);
    EXPECT_EQ(month, c.Month);
    EXPECT_EQ(day, c.Day);
  }
}

TEST(DateTime, ImpossibleDatesAndTimesAreRefused) {
  const int dates[][3] = {{2013, 2, 29}, {1900, 2, 29}, {2013, 4, 31}, {2013, 13, 1},
                          {2013, 0, 1},  {2013, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& d : dates) {
    TDateTime value = -5;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value)) << d[0] << "-" << d[1] << "-" << d[2];
    // A refused date must leave the output unchanged.
    EXPECT_EQ(value, -5);
  }
  // Each field at one past its maximum, plus a negative hour.
  const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& t : times) {
    TDateTime value;
    EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], value)) << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3];
  }
  try {
    EncodeDate(2013, 2, 29);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  try {
    EncodeTime(24, 0, 0, 0);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to time encode");
  }
}

TEST(DateTime, TimesDecodeFromTheFractionAlsoOfNegativeDates) {
  const TDateTime nineOFive = EncodeTime(9, 5, 7, 42);
  int hour, minute, second, msec;
  DecodeTime(41306 + nineOFive, hour, minute, second, msec);
  EXPECT_EQ(std::tuple(hour, minute, second, msec), std::tuple(9, 5, 7, 42));

  // -1.25 is 29 December 1899, 6:00: the fraction counts without its sign.
  DecodeTime(-1.25, hour, minute, second, msec);
  EXPECT_EQ(std::tuple(hour, minute, second, msec), std::tuple(6, 0, 0, 0));
  int year, month, day;
  DecodeDate(-1.25, year, month, day);
  EXPECT_EQ(std::tuple(year, month, day), std::tuple(1899, 12, 29));

  // A time a hair before midnight rounds to midnight of the next day, date and time alike.
  DecodeDate(41306.9999999999, year, month, day);
  DecodeTime(41306.9999999999, hour, minute, second, msec);
  EXPECT_EQ(std::tuple(year, month, day, hour, minute), std::tuple(2013, 2, 2, 0, 0));
}

TEST(DateTime, DayOfWeekCountsFromSunday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2013, 2, 1)), 6);  // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(2013, 2, 3)), 1);  // Sunday
  // Day 0 is a Saturday, the last day of the Sunday-first week.
  EXPECT_EQ(DayOfWeek(0), 7);                       // Saturday 30 December 1899
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // Monday
}

TEST(DateTime, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2012));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2013));
  EXPECT_EQ(DaysInMonth(2012, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2013, 4), 30);
  // An impossible month yields 0 days rather than an error.
  EXPECT_EQ(DaysInMonth(2013, 13), 0);
}

TEST(DateTime, TodayIsTheWholeDayOfNow) {
  const TDateTime today = Date();
  const TDateTime now = Now();
  EXPECT_EQ(today, std::floor(today));
  EXPECT_GE(now, today);
  EXPECT_LT(now, today + 2);  // a run across midnight may see the next day in Now()
  int year, month, day;
  DecodeDate(today, year, month, day);
  EXPECT_GE(year, 2024);
}

}  // namespace
