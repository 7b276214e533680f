#pragma once
// Conversion of ICU date and time patterns ("dd.MM.yy", "h:mm:ss a") into the pattern letters
// of FormatDateTime ("dd.MM.yyyy", "h:mm:ss ampm"), and the separators they use.

#include <string>
#include <string_view>

// Years become "yyyy", months "M" to "MMMM", days "d"/"dd", weekdays "ddd"/"dddd", hours "H"
// (24-hour) or "h" (12-hour), minutes "m" after an hour and "n" otherwise, seconds "s",
// fractions "zzz", the day period "ampm". Fields without a classic letter (era, zone,
// quarter, week) are left out. Quoted text stays quoted; no-break spaces become spaces.
std::string ClassicDatePattern(std::string_view icuPattern);
// The first ASCII punctuation character written between two fields of an ICU pattern, or
// fallback when there is none.
char IcuPatternSeparator(std::string_view icuPattern, char fallback);
