#include "engine/base/KDBRegionalDates.h"

#include <string>

#include "platform/locale/DateTimeText.h"
#include "platform/locale/TextScan.h"

namespace {

// The characters the platform's reader takes as a date separator: ASCII punctuation.
bool IsPunctuation(char c) { return c > ' ' && c < 0x7F && !IsDigit(c) && !IsAsciiLetter(c); }

// Whether the leading numbers of Text (the date, when it is one) are parted by nothing but the
// date separator. Only the two separators between the three numbers are looked at; a time
// separator after the first number starts a time, which is no business of this check.
bool PartsDateNumbersBySeparatorOnly(std::string_view text, const TFormatSettings& fs) {
  size_t pos = 0;
  for (int separators = 0; separators < 2; ++separators) {
    pos = SkipBlanks(text, pos);
    const size_t numberStart = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == numberStart) return true;
    pos = SkipBlanks(text, pos);
    if (pos >= text.size()) return true;
    const char c = text[pos];
    if (c != fs.DateSeparator) return !IsPunctuation(c) || c == ':' || c == fs.TimeSeparator;
    ++pos;
  }
  return true;
}

void CheckSeparators(std::string_view text, const TFormatSettings& fs, const char* what) {
  if (!PartsDateNumbersBySeparatorOnly(text, fs))
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

}  // namespace

TDateTime RegionalTextToDate(std::string_view text, const TFormatSettings& fs) {
  CheckSeparators(text, fs, "date");
  return StrToDate(text, fs);
}

TDateTime RegionalTextToDateTime(std::string_view text, const TFormatSettings& fs) {
  CheckSeparators(text, fs, "date and time");
  return StrToDateTime(text, fs);
}
