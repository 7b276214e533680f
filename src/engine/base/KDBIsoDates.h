#pragma once
// The fixed ISO forms of dates and times, read the same whatever the regional settings:
// year-month-day (4-2-2 digits), hour-minute-second (2-2-2) and both together (4-2-2-2-2-2).
// Any single non-digit character separates the fields (2013-02-01, 2013.02.01, 2013/02/01,
// 2013-02-01T10:20:30), and at most one character may follow the last field.
//
// Each answers whether Text has the form. A text of the form naming an impossible date or time
// (2013-02-30, 25:00:00) raises the encoder's EConvertError.

#include <string_view>

#include "platform/locale/DateTime.h"

bool TryParseIsoDate(std::string_view text, TDateTime& result);
bool TryParseIsoTime(std::string_view text, TDateTime& result);
bool TryParseIsoDateTime(std::string_view text, TDateTime& result);
