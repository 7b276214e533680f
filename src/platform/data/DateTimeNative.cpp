/*
 * Converts between TDateTime values and the native forms in field buffers. A value is split into
 * whole days and a day fraction, each is converted on its own, and the two are joined again on the
 * way back.
 */
#include "platform/data/DateTimeNative.h"

#include <cmath>

namespace {

// A negative date-time keeps its time of day as a positive fraction after the minus sign:
// -1.25 is 29 December 1899 06:00.
double WholeDays(TDateTime value) { return std::trunc(value); }
// The fraction is taken unsigned: for -1.25 the whole days are -1 and the fraction is 0.25.
double DayFraction(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// Puts the sign of the whole days back on the fraction: (-1, 0.25) gives -1.25.
TDateTime Combine(double days, double fraction) { return days < 0 ? days - fraction : days + fraction; }

}  // namespace

int32_t DateTimeToDayNumber(TDateTime value) {
  int32_t day = static_cast<int32_t>(WholeDays(value)) + DateDelta;
  // A fraction that rounds up to a full day moves to the next day. For 2.9999999999 the day
  // becomes 2 + 693594 + 1.
  if (std::lround(DayFraction(value) * MSecsPerDay) >= MSecsPerDay) day += value < 0 ? -1 : 1;
  return day;
}

int32_t DateTimeToMSecs(TDateTime value) {
  // The modulo keeps that full-day carry from giving 86400000; it gives 0 instead.
  return static_cast<int32_t>(std::lround(DayFraction(value) * MSecsPerDay) % MSecsPerDay);
}

double DateTimeToNativeMSecs(TDateTime value) {
  return static_cast<double>(DateTimeToDayNumber(value)) * MSecsPerDay + DateTimeToMSecs(value);
}

TDateTime DayNumberToDateTime(int32_t day) { return static_cast<double>(day - DateDelta); }

TDateTime MSecsToTime(int32_t msecs) { return static_cast<double>(msecs) / MSecsPerDay; }

// For -1.25, the input is 693593 × 86400000 + 21600000. Here floor gives day 693593 and time
// 21600000, and Combine(-1, 0.25) gives -1.25.
TDateTime NativeMSecsToDateTime(double msecs) {
  const double day = std::floor(msecs / MSecsPerDay);
  const double time = msecs - day * MSecsPerDay;
  return Combine(day - DateDelta, time / MSecsPerDay);
}
