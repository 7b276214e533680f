/*
 * Converts engine day numbers and millisecond times to ISO texts and back, with TDateTime as the
 * intermediate form and the KDBIsoDates parsers and conversions doing the calendar work. The
 * writers return nothing for values the forms cannot show. The parsers check exact lengths
 * themselves, turn EConvertError into nothing, and add the millisecond fraction separately from
 * the whole seconds. KdbParseDateTime splits its text and reuses the date and time parsers.
 */
#include "csv/KdbDateTimeText.h"

#include <cstdio>

#include "engine/base/KDBIsoDates.h"

namespace {

constexpr size_t DateLength = 10;  // YYYY-MM-DD
constexpr size_t TimeLength = 8;   // HH:MM:SS

// Milliseconds from a fraction of a second of one to three digits: "5" is 500.
std::optional<int32_t> ParseFraction(std::string_view digits) {
  // One to three digits are scaled to milliseconds, so "05" reads as 5 and is then multiplied by
  // 10 to give 50, as in "10:20:30.05". An empty fraction or a fourth digit is refused.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int32_t value = 0;
  for (char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  for (size_t i = digits.size(); i < 3; ++i) value *= 10;
  return value;
}

}  // namespace

std::optional<std::string> KdbDateText(int32_t date) {
  int year, month, day;
  DecodeDate(KDBDateToDateTime(date), year, month, day);
  // A year of 0 from DecodeDate is taken as a day the form cannot show; day number 0 ends up here.
  if (year == 0) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::optional<std::string> KdbTimeText(int32_t time) {
  // The upper bound is exclusive, so 86400000 ms, a full day, is refused and 24:00:00 is never
  // written.
  if (time < 0 || time >= MSecsPerDay) return std::nullopt;
  const int32_t seconds = time / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::string result = text;
  // The fraction is added only when it is non-zero: 43200001 gives "12:00:00" followed by ".001".
  if (time % 1000 != 0) {
    std::snprintf(text, sizeof text, ".%03d", time % 1000);
    result += text;
  }
  return result;
}

std::optional<std::string> KdbDateTimeText(const TKDBDateTime& value) {
  auto date = KdbDateText(value.Date);
  const auto time = KdbTimeText(value.Time);
  if (!date || !time) return std::nullopt;
  return *date + "T" + *time;
}

std::optional<int32_t> KdbParseDate(std::string_view text) {
  TDateTime value;
  try {
    // The length check comes first so that "2013-02-01x" is refused no matter how much of the text
    // TryParseIsoDate would accept.
    if (text.size() != DateLength || !TryParseIsoDate(text, value)) return std::nullopt;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
  return DateTimeToKDBDate(value);
}

std::optional<int32_t> KdbParseTime(std::string_view text) {
  int32_t milliseconds = 0;
  // Anything after HH:MM:SS must be a dot followed by one to three digits, so "10:20:30." and
  // "10:20:30.1234" both fail.
  if (text.size() > TimeLength) {
    if (text[TimeLength] != '.') return std::nullopt;
    const auto fraction = ParseFraction(text.substr(TimeLength + 1));
    if (!fraction) return std::nullopt;
    milliseconds = *fraction;
  }
  TDateTime value;
  try {
    // Only the first eight characters go to TryParseIsoTime; a text shorter than that, such as
    // "10:20", is refused here.
    if (text.size() < TimeLength || !TryParseIsoTime(text.substr(0, TimeLength), value)) return std::nullopt;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
  // For "10:20:30.5" this is the millisecond value of 10:20:30 plus the 500 from the fraction.
  return DateTimeToKDBTime(value) + milliseconds;
}

std::optional<TKDBDateTime> KdbParseDateTime(std::string_view text) {
  // substr on a shorter text just returns that text, which KdbParseDate then refuses on length. So
  // the index at DateLength further down is reached only when the text is longer than the date.
  const auto date = KdbParseDate(text.substr(0, DateLength));
  if (!date) return std::nullopt;
  if (text.size() == DateLength) return TKDBDateTime{*date, 0};
  if (text[DateLength] != 'T' && text[DateLength] != ' ') return std::nullopt;
  const auto time = KdbParseTime(text.substr(DateLength + 1));
  if (!time) return std::nullopt;
  return TKDBDateTime{*date, *time};
}
