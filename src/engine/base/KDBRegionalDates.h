#pragma once
// Dates and date-times written by the regional settings, as the engine reads them out of texts
// (a filter's '01.02.2013', a value set from text). The platform's routines read the numbers
// of a date parted by any punctuation; the engine takes only the settings' date separator
// (blanks around it allowed), so that a text written for another locale is refused instead of
// being read in this locale's order: '01.02.2013' is no date where the short date is M/d/yyyy.
// What follows the date (a time, AM/PM) is read as the platform reads it.
//
// A text that is not such a date raises EConvertError "'<text>' is not a valid date" (or
// "... date and time").

#include <string_view>

#include "platform/locale/DateTime.h"
#include "platform/locale/FormatSettings.h"

TDateTime RegionalTextToDate(std::string_view text, const TFormatSettings& fs = FormatSettings());
// A date with an optional time, or a time alone (on day 0).
TDateTime RegionalTextToDateTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
