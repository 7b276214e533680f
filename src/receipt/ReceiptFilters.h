#pragma once
// The filter texts the receipt window sets on its receipt table. Typed text goes between
// single quotes with every single quote in it doubled, so any text is matched as written.

#include <string>

#include "platform/locale/DateTime.h"

// Text as a quoted literal: O'Brien -> 'O''Brien'.
std::string QuotedFilterText(const std::string& text);
// FieldName = 'text'
std::string EqualsFilter(const std::string& fieldName, const std::string& text);
// The values of FieldName that begin with Text, letter case and accents ignored (as far as the
// collation counts them as accents: in Czech "č" is a letter of its own, "á" an "a" with an
// accent): UPPER(FieldName) >= 'TEXT' AND UPPER(FieldName) <= 'TEXT' followed by U+FFFF, the
// character the collation sorts after every other. A field indexed ignoring case is searched
// through its index.
std::string PrefixFilter(const std::string& fieldName, const std::string& text);
// FieldName >= 'dd.mm.yyyy' AND FieldName <= 'dd.mm.yyyy'
std::string DateRangeFilter(const std::string& fieldName, TDateTime from, TDateTime to);
// dd.mm.yyyy
std::string FilterDateText(TDateTime date);
