/*
 * Converts date-times to and from text by a format string. The constructor splits the format once
 * into keyword tokens and literal text tokens, and ToString, ToDate, GetStringMaxSize and
 * GetDataType each walk that token list. Keywords match ASCII letters in any case, longest first,
 * while quoted parts and letters that start no keyword stay text. Writing takes month and day
 * names from the current FormatSettings. Reading parses only numbers and AM/PM and passes over
 * every other token by its length.
 */
#include "engine/expressions/KDBDateFormat.h"

#include <array>
#include <cstdio>

#include "engine/base/KDBException.h"
#include "engine/base/KDBTypes.h"
#include "platform/locale/AsciiCase.h"
#include "platform/locale/FormatSettings.h"
#include "platform/locale/TextCodec.h"

namespace {

// A keyword's position is its TDateFormatType value, since KeywordAt casts the index, so this
// order must follow the enum. GetDataType also relies on the first fifteen (YYYY to D) being date
// parts and the rest up to AMPM being time parts.
constexpr std::array<std::string_view, dfText> Keywords = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM", "M",   "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H",  "NN", "N",   "SS", "S",   "AMPM"};

constexpr std::array<std::string_view, 12> RomanMonths = {"I",   "II", "III", "IV", "V",  "VI",
                                                          "VII", "VIII", "IX", "X", "XI", "XII"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The keyword starting at Pos, longest first; dfText when none.
TDateFormatType KeywordAt(std::string_view format, size_t pos, size_t& length) {
  // Five is the longest keyword, so MONTH is found before MON and M, and HH24 before HH and H.
  // Near the end of the format the first length tried shrinks to what remains.
  for (length = std::min<size_t>(5, format.size() - pos); length > 0; --length) {
    // Folding the candidate makes 'yyyy' a keyword as well. Plain words therefore split too: Date
    // becomes a D token followed by text, unless it is quoted.
    const std::string candidate = AsciiUpperCase(format.substr(pos, length));
    for (size_t k = 0; k < Keywords.size(); ++k)
      if (Keywords[k] == candidate) return static_cast<TDateFormatType>(k);
  }
  return dfText;
}

std::string Padded(int value, int width) {
  char buffer[16];
  // The result is zero-padded to at least width digits and never cut: Padded(7, 2) is 07, and
  // Padded(2024, 2) stays 2024.
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// Reading by position (bytes of UTF-8 text; the numbers are ASCII digits).
class TDateTextReader {
 public:
  explicit TDateTextReader(std::string_view text) : FText(text) {}

  std::string_view Take(size_t count) {
    // Clamping the start keeps substr from throwing once the position has run past the end. The
    // take then comes back shorter or empty, and Number raises on the empty one.
    const std::string_view taken = FText.substr(std::min(FPos, FText.size()), count);
    FPos += taken.size();
    return taken;
  }
  // One digit, or two when the character after the first is a digit too.
  int OneOrTwoDigits() {
    // With "7/3" this reads 7 and stops at the slash; with "12/3" it reads 12.
    const bool two = FPos + 1 < FText.size() && IsDigit(FText[FPos + 1]);
    return Number(two ? 2 : 1);
  }
  int Number(size_t count) {
    const std::string_view digits = Take(count);
    if (digits.empty()) throw EConvertError("'' is not a valid integer value");
    int value = 0;
    for (char c : digits) {
      if (!IsDigit(c)) throw EConvertError("'" + std::string(digits) + "' is not a valid integer value");
      value = value * 10 + (c - '0');
    }
    return value;
  }
  void SkipCharacters(size_t count) {
    const std::string_view rest = FText.substr(std::min(FPos, FText.size()));
    // Moves by the bytes that Utf8PrefixBytes reports for count characters of the rest, so literal
    // text is passed over by characters rather than bytes.
    FPos += Utf8PrefixBytes(rest, count);
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

TDateFormater::TDateFormater(std::string_view dateFormat) : FFormatText(dateFormat) {
  // Consecutive characters that start no keyword gather here and become one text token. It is
  // flushed before each keyword or quote and at the end, so "DD.MM.YYYY" gives DD, '.', MM, '.',
  // YYYY.
  std::string pending;
  auto flushPending = [&] {
    if (pending.empty()) return;
    FDateFormat.push_back({dfText, pending});
    pending.clear();
  };
  size_t pos = 0;
  while (pos < dateFormat.size()) {
    const char c = dateFormat[pos];
    // A quote of either kind starts literal text that runs to the next quote of the same kind. An
    // unclosed quote runs to the end, and pos then passes the size, which ends the loop. Two
    // quotes in a row give an empty text token.
    if (c == '\'' || c == '"') {
      flushPending();
      const size_t end = dateFormat.find(c, pos + 1);
      const size_t stop = end == std::string_view::npos ? dateFormat.size() : end;
      FDateFormat.push_back({dfText, std::string(dateFormat.substr(pos + 1, stop - pos - 1))});
      pos = stop + 1;
      continue;
    }
    size_t length = 0;
    const TDateFormatType type = KeywordAt(dateFormat, pos, length);
    if (type == dfText) {
      pending += c;
      ++pos;
      continue;
    }
    flushPending();
    FDateFormat.push_back({type, std::string(dateFormat.substr(pos, length))});
    pos += length;
  }
  flushPending();
}

std::string TDateFormater::ToString(TDateTime dateTime) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(dateTime, year, month, day);
  DecodeTime(dateTime, hour, minute, second, msec);
  // A month of 0 from DecodeDate is refused here, before any name table is indexed with month - 1.
  if (month == 0) throw EConvertError("Invalid date-time value");
  const TFormatSettings& fs = FormatSettings();
  const int weekDay = DayOfWeek(dateTime);  // 1 = Sunday
  std::string out;
  for (const TDateFormatToken& token : FDateFormat) {
    switch (token.TokenType) {
      case dfYYYY:
      case dfYEAR: out += Padded(year, 4); break;
      case dfYY: out += Padded(year % 100, 2); break;
      // The quarter is derived from the month: November gives (11 - 1) / 3 + 1 = 4.
      case dfQ: out += std::to_string((month - 1) / 3 + 1); break;
      case dfMONTH: out += fs.LongMonthNames[static_cast<size_t>(month - 1)]; break;
      case dfMON: out += fs.ShortMonthNames[static_cast<size_t>(month - 1)]; break;
      case dfMM: out += Padded(month, 2); break;
      case dfM: out += std::to_string(month); break;
      case dfRM: out += RomanMonths[static_cast<size_t>(month - 1)]; break;
      // DDD writes the short day name of the weekday.
      case dfDDD: out += fs.ShortDayNames[static_cast<size_t>(weekDay - 1)]; break;
      case dfDAY: out += fs.LongDayNames[static_cast<size_t>(weekDay - 1)]; break;
      case dfDD: out += Padded(day, 2); break;
      case dfD: out += std::to_string(day); break;
      // DY writes the day of the year as the distance from 1 January plus one, so 1 February gives
      // 31 + 1 = 32.
      case dfDY: out += std::to_string(static_cast<int>(EncodeDate(year, month, day) - EncodeDate(year, 1, 1)) + 1); break;
      // Monday is counted as the first day: Sunday (1) becomes 7 and Monday (2) becomes 1.
      case dfDW: out += std::to_string(weekDay == 1 ? 7 : weekDay - 1); break;
      case dfHH12:
      // The 12-hour forms take the hour modulo 12, so 15:00 writes 03.
      case dfHH: out += Padded(hour % 12, 2); break;
      case dfH12:
      case dfH: out += std::to_string(hour % 12); break;
      case dfHH24: out += Padded(hour, 2); break;
      case dfH24: out += std::to_string(hour); break;
      case dfNN: out += Padded(minute, 2); break;
      case dfN: out += std::to_string(minute); break;
      case dfSS: out += Padded(second, 2); break;
      case dfS: out += std::to_string(second); break;
      // Hours 12 to 23 write PM.
      case dfAMPM: out += hour > 11 ? "PM" : "AM"; break;
      case dfText: out += token.Text; break;
    }
  }
  return out;
}

TDateTime TDateFormater::ToDate(std::string_view text) const {
  TDateTextReader reader(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Tokens are read in order from the start of the text with no searching, so the text must follow
  // the format position by position.
  for (const TDateFormatToken& token : FDateFormat) {
    switch (token.TokenType) {
      case dfYYYY:
      case dfYEAR: year = reader.Number(4); break;
      case dfYY: {
        const int v = reader.Number(2);
        // Two-digit years below 30 fall in the 2000s: 29 reads as 2029, and 30 as 1930.
        year = 1900 + v + (v < 30 ? 100 : 0);
        break;
      }
      // A quarter reads as its first month: 2 gives April (3 x 2 - 2 = 4).
      case dfQ: month = 3 * reader.Number(1) - 2; break;
      case dfMM: month = reader.Number(2); break;
      case dfM: month = reader.OneOrTwoDigits(); break;
      case dfDD: day = reader.Number(2); break;
      case dfD: day = reader.OneOrTwoDigits(); break;
      // Only HH24 demands two digits; the other hour forms accept one or two.
      case dfHH24: hour = reader.Number(2); break;
      case dfHH12:
      case dfHH:
      case dfH24:
      case dfH12:
      case dfH: hour = reader.OneOrTwoDigits(); break;
      case dfNN:
      case dfN: minute = reader.OneOrTwoDigits(); break;
      case dfSS:
      case dfS: second = reader.OneOrTwoDigits(); break;
      case dfAMPM: {
        const std::string word(reader.Take(2));
        const std::string upper = AsciiUpperCase(word);
        // PM adds 12 to the hour read so far. An hour token that comes after AMPM overwrites the
        // hour and loses that 12.
        if (upper == "PM") hour += 12;
        else if (upper != "AM") throw EKDBException(KDBErrAmPmExpected, {word});
        break;
      }
      // Text and every keyword not read as a number, names included, are passed over by as many
      // characters as the token's own text has. A literal '-' skips one character and DY skips
      // two.
      default: reader.SkipCharacters(Utf8Length(token.Text)); break;
    }
  }
  // If any of year, month or day was not read, the date part is 0.0, so a time-only format gives
  // just the time of day.
  const TDateTime date = year == 0 || month == 0 || day == 0 ? 0.0 : EncodeDate(year, month, day);
  return CombineDateAndTime(date, EncodeTime(hour, minute, second, 0));
}

// Counts characters: a fixed width for each keyword and the UTF-8 length for text. "DD.MM.YYYY"
// gives 2 + 1 + 2 + 1 + 4 = 10.
int32_t TDateFormater::GetStringMaxSize() const {
  int32_t size = 0;
  for (const TDateFormatToken& token : FDateFormat) {
    switch (token.TokenType) {
      case dfYYYY:
      case dfYEAR:
      case dfRM: size += 4; break;
      case dfQ: size += 1; break;
      case dfMONTH: size += 9; break;
      case dfMON:
      case dfDDD: size += 3; break;
      case dfDAY: size += 12; break;
      case dfText: size += static_cast<int32_t>(Utf8Length(token.Text)); break;
      default: size += 2; break;
    }
  }
  return size;
}

TKDBAdvancedFieldType TDateFormater::GetDataType() const {
  bool hasDate = false;
  bool hasTime = false;
  for (const TDateFormatToken& token : FDateFormat) {
    // Relies on the enum order of Keywords: types up to dfD are date parts, those after it up to
    // dfAMPM are time parts, and text counts as neither. A format with both kinds, or with
    // neither, gives aftDateTime.
    if (token.TokenType <= dfD) hasDate = true;
    else if (token.TokenType <= dfAMPM) hasTime = true;
  }
  if (hasTime && !hasDate) return aftTime;
  if (hasDate && !hasTime) return aftDate;
  return aftDateTime;
}

std::string TDateFormater::DebugGetTotenList() const {
  std::string out;
  for (size_t i = 0; i < FDateFormat.size(); ++i) {
    const TDateFormatToken& token = FDateFormat[i];
    const std::string name = token.TokenType == dfText ? "Text" : std::string(Keywords[token.TokenType]);
    // Writes one line per token, numbered from 1 and ended by CR LF, with the token text as it
    // appeared in the format, for example "1 <dfDD> = 'dd'".
    out += std::to_string(i + 1) + " <df" + name + "> = '" + token.Text + "'\r\n";
  }
  return out;
}
