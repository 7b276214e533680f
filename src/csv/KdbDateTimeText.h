#pragma once
// Engine dates and times in the ISO 8601 texts of kdb's CSV: YYYY-MM-DD, HH:MM:SS[.mmm] and
// YYYY-MM-DDTHH:MM:SS[.mmm]. The values are the stored ones: day numbers (day 1 = 1 January of
// year 1) and milliseconds since midnight.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/KDBTypes.h"

// Nothing for a day number outside years 1 to 9999 or a time outside the day.
std::optional<std::string> KdbDateText(int32_t date);
std::optional<std::string> KdbTimeText(int32_t time);
std::optional<std::string> KdbDateTimeText(const TKDBDateTime& value);

// Nothing for a text that is not of the form or names no date or time (2013-02-30, 24:00:00).
// The fraction of a second has one to three digits; a date-time separates date and time by
// "T" or a blank, and a date alone is that day at midnight.
std::optional<int32_t> KdbParseDate(std::string_view text);
std::optional<int32_t> KdbParseTime(std::string_view text);
std::optional<TKDBDateTime> KdbParseDateTime(std::string_view text);
