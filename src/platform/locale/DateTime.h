#pragma once
// The floating date-time of the desktop platform: whole days since 30 December 1899, the
// fraction is the time of day. Encoders and decoders in the proleptic Gregorian calendar.

#include <cstdint>

#include "platform/locale/ConvertError.h"

using TDateTime = double;

inline constexpr int MSecsPerDay = 86400000;

// Encode a date or time; false for an impossible one (month 13, 30 February, hour 24, ...).
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// The same, raising EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime value);  // 1 = Sunday ... 7 = Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Today at midnight, and now, in local time.
TDateTime Date();
TDateTime Now();
