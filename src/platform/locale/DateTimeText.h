#pragma once
// Dates and times as text, by the regional settings, the way the classic platform routines
// read and write them: the day/month/year order comes from the short-date pattern, separators
// are read leniently, a two-digit year is windowed, missing year means the current year.

#include <string>
#include <string_view>

#include "platform/locale/DateTime.h"
#include "platform/locale/FormatSettings.h"

std::string DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());  // long time
// Short date, then a blank and the long time; the time is left out when it is midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
// Pattern letters of the classic routine: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz am/pm ampm / : 'text' "text" c (short date + long time) ddddd (short date) t tt.
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs = FormatSettings());

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs = FormatSettings());
// The same, raising EConvertError "'<text>' is not a valid date" (time, date and time).
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
