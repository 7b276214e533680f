#pragma once
// The native forms of date and time values in field buffers. Day numbers count from
// 1 January of year 1 (day 1), so a date-time value d becomes day trunc(d) + 693594; a time is
// the milliseconds since midnight; a date-time travels as the double (day number x 86400000 +
// milliseconds).

#include <cstdint>

#include "platform/locale/DateTime.h"

inline constexpr int32_t DateDelta = 693594;  // day number of 30 December 1899

int32_t DateTimeToDayNumber(TDateTime value);
int32_t DateTimeToMSecs(TDateTime value);  // the time of day, rounded to whole milliseconds
double DateTimeToNativeMSecs(TDateTime value);
TDateTime DayNumberToDateTime(int32_t day);
TDateTime MSecsToTime(int32_t msecs);
TDateTime NativeMSecsToDateTime(double msecs);
