#pragma once
// A date as a person writes it, day first: "1.6.2027", "01.06.27", "1 .6 .2027" (the blanks a
// date edit's mask leaves between the digits), or the digits alone, "010627" or "01062027". A
// two-digit year is of the years 2000 to 2099, since the dates typed are those of goods now in
// stock. Anything else, a day that does not exist included, is no date.

#include <string_view>

#include "platform/locale/DateTime.h"

bool TryReadWrittenDate(std::string_view text, TDateTime& date);

// How a date is to be written, for a message that refuses one.
inline constexpr std::string_view KWrittenDateForms = "den.měsíc.rok, například 1.6.2027, 1.6.27 nebo 010627";
