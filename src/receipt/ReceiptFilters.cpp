/*
 * Builds texts in the engine's filter language. Each literal goes through QuotedFilterText, which
 * doubles a single quote, so O'Neil becomes 'O''Neil'. PrefixFilter upper-cases the key and
 * brackets it between the key and the key followed by a fixed suffix. That matches the UPPER(...)
 * search the case-ignoring ByEAN and ByNázev indexes serve, and dates are written dd.mm.yyyy.
 */
#include "receipt/ReceiptFilters.h"

#include <cstdio>

#include "platform/locale/Collation.h"

std::string QuotedFilterText(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string EqualsFilter(const std::string& fieldName, const std::string& text) {
  return fieldName + " = " + QuotedFilterText(text);
}

std::string PrefixFilter(const std::string& fieldName, const std::string& text) {
  const std::string key = AnsiUpperCase(text);
  return "UPPER(" + fieldName + ") >= " + QuotedFilterText(key) + " AND UPPER(" + fieldName + ") <= " +
         QuotedFilterText(key + "\xEF\xBF\xBF");
}

std::string FilterDateText(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
  return text;
}

std::string DateRangeFilter(const std::string& fieldName, TDateTime from, TDateTime to) {
  return fieldName + " >= '" + FilterDateText(from) + "' AND " + fieldName + " <= '" + FilterDateText(to) + "'";
}
