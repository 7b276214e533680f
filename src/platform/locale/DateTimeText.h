#pragma once
// Dates and times as text, by the regional settings, the way the classic platform routines
// read and write them: the day/month/year order comes from the short-date pattern, separators
// are read leniently, a two-digit year is windowed, missing year means the current year.
//
// Reading a date: two or three numbers parted by any ASCII punctuation other than the time
// separator and ":" (blanks around it allowed), optionally one more date separator at the
// end. Three numbers follow the order of the short-date pattern (so "2013-02-01" is no date
// where the day comes first); two are day and month (month and day unless the day comes
// first) of the current year. A year of one or two digits is the one within
// TwoDigitYearCenturyWindow years before and the rest of the century after the current year.
// Reading a time: h[:n[:s[.zzz]]] (the decimal separator also parts the fraction of a
// second), with the settings' AM/PM words or "AM"/"PM" before or after it. A date-time is a
// date, optionally followed by a time, or else a time alone (on 30 December 1899).

#include <string>
#include <string_view>

#include "platform/locale/DateTime.h"
#include "platform/locale/FormatSettings.h"

std::string DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());  // long time
// Short date, then a blank and the long time; the time is left out when it is midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
// Pattern letters of the classic routine, in either case: d dd ddd dddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz am/pm a/p ampm / : 'text' "text" c (short date + long time, the time
// left out at midnight) ddddd (short date) dddddd (long date) t (short time) tt (long time).
// An m or mm right after an hour (literals between them do not count) is the minute; the
// hours are 12-hour when the format has an am/pm field. Other characters are copied.
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs = FormatSettings());

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
// The same, raising EConvertError "'<text>' is not a valid date" (time, date and time).
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
