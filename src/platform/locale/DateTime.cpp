#include "platform/locale/DateTime.h"

#include <cmath>
#include <ctime>

// Days from 1 January 0001 (day 1) to 30 December 1899 (the date-time 0).
static constexpr int DateDelta = 693594;
static constexpr int FirstDay = -DateDelta + 1;  // 1 January 0001
static constexpr int LastDay = 2958465;          // 31 December 9999

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  int dayOfYear = day;
  for (int m = 1; m < month; ++m) dayOfYear += DaysInMonth(year, m);
  const int y = year - 1;
  result = y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - DateDelta;
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999) {
    return false;
  }
  result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result)) throw EConvertError("Invalid argument to time encode");
  return result;
}

// Splits a date-time into its day (whole days, the sign as stored) and the milliseconds of
// its time of day. The time of a negative value is its fraction without the sign: -1.25 is
// 29 December 1899, 6:00. A time that rounds up to midnight moves to the next day, so that
// date and time always decode consistently. False for a value outside years 1 to 9999.
static bool SplitDateTime(TDateTime value, int& day, int& msecOfDay) {
  if (!(value > FirstDay - 1 && value < LastDay + 1)) return false;
  const double whole = std::trunc(value);
  day = static_cast<int>(whole);
  msecOfDay = static_cast<int>(std::llround(std::fabs(value - whole) * MSecsPerDay));
  if (msecOfDay >= MSecsPerDay) {
    msecOfDay -= MSecsPerDay;
    ++day;
  }
  return day >= FirstDay && day <= LastDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int days, msec;
  year = month = day = 0;
  if (!SplitDateTime(value, days, msec)) return;
  static constexpr int D1 = 365, D4 = 4 * D1 + 1, D100 = 25 * D4 - 1, D400 = 4 * D100 + 1;
  int t = days + DateDelta - 1;  // 0 = 1 January 0001
  int y = 1 + t / D400 * 400;
  t %= D400;
  int centuries = t / D100;
  if (centuries == 4) centuries = 3;  // 31 December of a leap century year
  y += centuries * 100;
  t -= centuries * D100;
  y += t / D4 * 4;
  t %= D4;
  int years = t / D1;
  if (years == 4) years = 3;  // 31 December of a leap year
  y += years;
  t -= years * D1;
  int m = 1;
  while (t >= DaysInMonth(y, m)) t -= DaysInMonth(y, m++);
  year = y;
  month = m;
  day = t + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int days, ms = 0;
  if (!SplitDateTime(value, days, ms)) ms = 0;
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

int DayOfWeek(TDateTime value) {
  int days, msec;
  if (!SplitDateTime(value, days, msec)) return 0;
  return (days + DateDelta) % 7 + 1;
}

static TDateTime LocalDateTime(std::time_t seconds, int msec, bool withTime) {
  std::tm parts{};
  localtime_r(&seconds, &parts);
  TDateTime result = EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  if (withTime) {
    const int second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second
    result += EncodeTime(parts.tm_hour, parts.tm_min, second, msec);
  }
  return result;
}

TDateTime Date() { return LocalDateTime(std::time(nullptr), 0, false); }

TDateTime Now() {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalDateTime(now.tv_sec, static_cast<int>(now.tv_nsec / 1000000), true);
}
