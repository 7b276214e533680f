/*
 * Formats and parses TDateTime values as text under a TFormatSettings. FormatDateTime decodes the
 * value once into a TDateTimeFormatter. The formatter walks the pattern, copies quoted text, maps
 * '/' and ':' to the settings' separators and turns each run of a pattern letter into a field; c,
 * ddddd, dddddd, t and tt recurse into the settings' own patterns. Parsing uses a TDateTimeScanner
 * whose position ScanDate and ScanTime advance in turn. The Try functions succeed only when the
 * whole text is used and write the result only then; the Str functions wrap them and raise
 * EConvertError.
 */
#include "platform/locale/DateTimeText.h"

#include <utility>

#include "platform/locale/AsciiCase.h"
#include "platform/locale/TextScan.h"

// ---- Formatting ------------------------------------------------------------------------------


// Length of the run of one pattern letter (either case) at pos.
static size_t LetterRun(std::string_view format, size_t pos) {
  // The comparison ignores case, so mixed runs count as one: "dDd" at 0 gives 3, and "ddMM" at 0
  // gives 2.
  size_t end = pos;
  while (end < format.size() && AsciiUpper(format[end]) == AsciiUpper(format[pos])) ++end;
  return end - pos;
}

// Whether the format has an am/pm field outside quotes: then its hours are 12-hour.
static bool HasAmPm(std::string_view format) {
  // Holds the quote character that opened the current literal, or 0 outside one, so a quoted
  // "am/pm" does not make the hours 12-hour.
  char quote = 0;
  for (size_t pos = 0; pos < format.size(); ++pos) {
    const char c = format[pos];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (WordAt(format, pos, "am/pm") || WordAt(format, pos, "a/p") || WordAt(format, pos, "ampm")) {
      return true;
    }
  }
  return false;
}

// Holds the decoded fields of one value and the text built so far; nested patterns append to the
// same FText, so one instance serves one FormatDateTime call.
class TDateTimeFormatter {
 public:
  TDateTimeFormatter(TDateTime value, const TFormatSettings& fs) : FFs(fs) {
    DecodeDate(value, FYear, FMonth, FDay);
    DecodeTime(value, FHour, FMinute, FSecond, FMSec);
    FWeekDay = DayOfWeek(value);
  }

  // Nested formats (c, ddddd, dddddd, t, tt) are expanded two levels deep at most.
  void Append(std::string_view format, int depth = 0) {
    // Decided for each (nested) pattern separately, so a long time pattern with its own AM/PM
    // field gets a 12-hour clock even inside "c".
    const bool twelveHour = HasAmPm(format);
    // Only letter tokens update this, so separators and quoted text between "h" and "mm" do not
    // stop "mm" from being read as the minute.
    char lastToken = 0;
    for (size_t pos = 0; pos < format.size();) {
      const char c = format[pos];
      if (c == '"' || c == '\'') {
        pos = AppendQuoted(format, pos);
      } else if (!IsAsciiLetter(c)) {
        AppendSeparator(c);
        ++pos;
      } else {
        char token = AsciiUpper(c);
        // After this lastToken becomes 'N', so in "hh mm mm" the first run is the minute and the
        // second is the month again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
        pos += AppendField(format, pos, token, twelveHour, depth);
      }
    }
  }

  const std::string& Text() const { return FText; }

 private:
  // Copies up to the matching quote of the same kind; an unterminated quote copies the rest of the
  // format. For "'dne' d" at 0, end is 4, "dne" is copied and 5 is returned.
  size_t AppendQuoted(std::string_view format, size_t pos) {
    const size_t end = format.find(format[pos], pos + 1);
    const size_t stop = end == std::string_view::npos ? format.size() : end;
    FText.append(format.substr(pos + 1, stop - pos - 1));
    return stop == format.size() ? stop : stop + 1;
  }

  void AppendSeparator(char c) {
    if (c == '/') {
      FText += FFs.DateSeparator;
    } else if (c == ':') {
      FText += FFs.TimeSeparator;
    } else {
      FText += c;
    }
  }

  // Pads with zeros to the width and never truncates: 5 with 2 digits gives "05", while 2013 with
  // 2 digits stays "2013".
  void AppendNumber(int value, int digits) {
    std::string number = std::to_string(value);
    if (number.size() < static_cast<size_t>(digits)) FText.append(digits - number.size(), '0');
    FText += number;
  }

  void AppendNested(std::string_view format, int depth) {
    // Depth 0 is the caller's pattern; expansions stop at depth 2. A settings pattern that names
    // itself therefore cannot recurse without end, and any letter expanded past that depth writes
    // nothing.
    if (depth < 2) Append(format, depth + 1);
  }

  int Hour(bool twelveHour) const {
    if (!twelveHour) return FHour;
    // Maps 0 to 12, 12 to 12 and 21 to 9.
    return FHour % 12 == 0 ? 12 : FHour % 12;
  }

  // Appends the field at pos and answers how many format characters it took.
  size_t AppendField(std::string_view format, size_t pos, char token, bool twelveHour, int depth) {
    // The whole run is consumed even where its length only picks a width, so "nnn" acts like "nn"
    // and "yyy" gives the full year. 'C' and unknown letters take one character, so "cc" appends
    // the date and time twice.
    const size_t count = LetterRun(format, pos);
    switch (token) {
      case 'Y':
        AppendNumber(count <= 2 ? FYear % 100 : FYear, count <= 2 ? 2 : 4);
        return count;
      case 'M':
        AppendMonth(count);
        return count;
      case 'N':
        AppendNumber(FMinute, count >= 2 ? 2 : 1);
        return count;
      case 'D':
        AppendDay(count, depth);
        return count;
      case 'H':
        AppendNumber(Hour(twelveHour), count >= 2 ? 2 : 1);
        return count;
      case 'S':
        AppendNumber(FSecond, count >= 2 ? 2 : 1);
        return count;
      case 'Z':
        AppendNumber(FMSec, count >= 2 ? 3 : 1);
        return count;
      case 'T':
        AppendNested(count >= 2 ? FFs.LongTimeFormat : FFs.ShortTimeFormat, depth);
        return count;
      case 'C':
        AppendDateAndTime(depth);
        return 1;
      case 'A':
        return AppendAmPm(format, pos);
      default:
        FText += format[pos];
        return 1;
    }
  }

  // One or two letters give the number, three give the short name and four or more give the long
  // name; the index is shifted because months count from 1.
  void AppendMonth(size_t count) {
    if (count <= 2) {
      AppendNumber(FMonth, static_cast<int>(count));
    } else if (FMonth >= 1) {
      FText += count == 3 ? FFs.ShortMonthNames[FMonth - 1] : FFs.LongMonthNames[FMonth - 1];
    }
  }

  // The FWeekDay - 1 index makes Sunday (1) the first name, which matches the Sunday-first name
  // lists. Five letters give the short date pattern and six or more give the long one.
  void AppendDay(size_t count, int depth) {
    if (count <= 2) {
      AppendNumber(FDay, static_cast<int>(count));
    } else if (count <= 4) {
      if (FWeekDay >= 1) FText += count == 3 ? FFs.ShortDayNames[FWeekDay - 1] : FFs.LongDayNames[FWeekDay - 1];
    } else {
      AppendNested(count == 5 ? FFs.ShortDateFormat : FFs.LongDateFormat, depth);
    }
  }

  // The short date, then a blank and the long time unless the time is midnight.
  void AppendDateAndTime(int depth) {
    AppendNested(FFs.ShortDateFormat, depth);
    // The test uses the decoded fields, so a value a hair before midnight that decodes to 0:00
    // also leaves the time out.
    if (FHour != 0 || FMinute != 0 || FSecond != 0 || FMSec != 0) {
      FText += ' ';
      AppendNested(FFs.LongTimeFormat, depth);
    }
  }

  // "am/pm" and "a/p" copy their own letters from the format, "ampm" writes the settings'
  // strings; any other "a" is a literal.
  size_t AppendAmPm(std::string_view format, size_t pos) {
    // "am/pm" copies characters pos..pos+1 or pos+3..pos+4, so "AM/PM" at 21:00 writes "PM" in the
    // format's own case, and "a/p" copies the character at pos or pos+2.
    const bool pm = FHour >= 12;
    if (WordAt(format, pos, "am/pm")) {
      FText.append(format.substr(pm ? pos + 3 : pos, 2));
      return 5;
    }
    if (WordAt(format, pos, "a/p")) {
      FText += format[pm ? pos + 2 : pos];
      return 3;
    }
    if (WordAt(format, pos, "ampm")) {
      FText += pm ? FFs.TimePMString : FFs.TimeAMString;
      return 4;
    }
    FText += format[pos];
    return 1;
  }

  // A reference: the settings must outlive the formatter, which holds when it is a local of
  // FormatDateTime.
  const TFormatSettings& FFs;
  std::string FText;
  int FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec, FWeekDay;
};

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  TDateTimeFormatter formatter(value, fs);
  formatter.Append(format);
  return formatter.Text();
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("ddddd", value, fs); }

std::string TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("tt", value, fs); }

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime("c", value, fs); }

// ---- Parsing ---------------------------------------------------------------------------------

enum TDateOrder { doMDY, doDMY, doYMD };

// The order of day, month and year: which of them comes first in the short-date pattern.
static TDateOrder DateOrderOf(std::string_view shortDateFormat) {
  // The first of Y, M or D outside quotes decides the order. "d.M.yyyy" gives doDMY, "M/d/yyyy"
  // gives doMDY and "yyyy/MM/dd" gives doYMD; a pattern with none of them falls back to doDMY.
  char quote = 0;
  for (char c : shortDateFormat) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else {
      switch (AsciiUpper(c)) {
        case 'Y':
          return doYMD;
        case 'M':
          return doMDY;
        case 'D':
          return doDMY;
        default:
          break;
      }
    }
  }
  return doDMY;
}

// The local date from Date(), used for year-less dates and for the two-digit window.
static int CurrentYear() {
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  return year;
}

// Reads dates and times the way the classic routines do, position by position.
class TDateTimeScanner {
 public:
  // FPos is shared by all scan methods, so TryStrToDateTime's ScanTime continues where ScanDate
  // stopped.
  TDateTimeScanner(std::string_view text, const TFormatSettings& fs) : FText(text), FFs(fs) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  // Two or three numbers with separators between them, in the order of the short-date pattern;
  // two numbers are day and month of the current year. A date separator may follow.
  bool ScanDate(TDateTime& date) {
    int numbers[3], lengths[3];
    if (!ScanNumber(numbers[0], lengths[0]) || !ScanDateSeparator() || !ScanNumber(numbers[1], lengths[1])) {
      return false;
    }
    // If no third number follows, the position rewinds so that a trailing separator ("1. 2.") can
    // still be taken by ScanChar below.
    const size_t afterTwo = FPos;
    const bool three = ScanDateSeparator() && ScanNumber(numbers[2], lengths[2]);
    if (!three) FPos = afterTwo;
    // Only the settings' own separator is taken here, so in "1.2.2013.5" the final '.' is
    // consumed, "5" remains and the caller's AtEnd check fails.
    ScanChar(FFs.DateSeparator);
    FPos = SkipBlanks(FText, FPos);
    int year, month, day;
    const TDateOrder order = DateOrderOf(FFs.ShortDateFormat);
    if (three) {
      // With three numbers the year is first for doYMD and third otherwise; the month is first
      // only for doMDY, and the day is first, second or third for doDMY, doMDY and doYMD.
      const int yearIndex = order == doYMD ? 0 : 2;
      year = WindowedYear(numbers[yearIndex], lengths[yearIndex]);
      month = numbers[order == doMDY ? 0 : 1];
      day = numbers[order == doDMY ? 0 : order == doMDY ? 1 : 2];
    } else {
      // With two numbers doDMY reads day then month, and both doMDY and doYMD read month then day:
      // "2/1" under a year-first pattern is 1 February.
      year = CurrentYear();
      month = numbers[order == doDMY ? 1 : 0];
      day = numbers[order == doDMY ? 0 : 1];
    }
    // Range checks happen only here, so "31.02.2013" scans fully and then fails.
    return TryEncodeDate(year, month, day, date);
  }

  // h[:n[:s[.zzz]]] with AM/PM before or after it.
  bool ScanTime(TDateTime& time) {
    // AM/PM may come before the number; -1 means none was found, and then it is looked for after
    // the time at 310.
    int baseHour = ScanAmPm();
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!ScanNumber(hour, length)) return false;
    if (ScanTimeSeparator()) {
      if (!ScanNumber(minute, length)) return false;
      if (ScanTimeSeparator()) {
        if (!ScanNumber(second, length)) return false;
        if (ScanFractionSeparator() && !ScanMilliseconds(msec)) return false;
      }
    }
    if (baseHour < 0) baseHour = ScanAmPm();
    if (baseHour >= 0) {
      // With AM/PM the hour must be 1 to 12: "12:00 AM" gives 12 % 12 + 0 = 0, "12:30 PM" gives 12
      // and "9 PM" gives 21, while "13:00 PM" and "0:30 AM" fail.
      if (hour == 0 || hour > 12) return false;
      hour = hour % 12 + baseHour;
    }
    // Trailing blanks are consumed so that " 23:59:59.999 " reaches the end.
    FPos = SkipBlanks(FText, FPos);
    return TryEncodeTime(hour, minute, second, msec, time);
  }

 private:
  // Nine digits keep the value below 10^9, within a 32-bit int, so a longer run such as a
  // ten-digit year is refused instead of overflowing.
  static constexpr int MaxDigits = 9;

  bool ScanNumber(int& value, int& length) {
    // Blanks before a number are skipped and then left behind even when no digits follow.
    FPos = SkipBlanks(FText, FPos);
    size_t end = FPos;
    while (end < FText.size() && IsDigit(FText[end])) ++end;
    length = static_cast<int>(end - FPos);
    if (length == 0 || length > MaxDigits) return false;
    value = 0;
    for (; FPos < end; ++FPos) value = value * 10 + (FText[FPos] - '0');
    return true;
  }

  bool ScanChar(char c) {
    // Blanks before the character are skipped; FPos moves only when the character matches.
    const size_t pos = SkipBlanks(FText, FPos);
    if (pos >= FText.size() || FText[pos] != c) return false;
    FPos = pos + 1;
    return true;
  }

  // Dates are read leniently: any ASCII punctuation parts the numbers, except the time
  // separator (so that a time is never read as a date).
  bool IsDateSeparator(char c) const {
    if (c == FFs.DateSeparator) return true;
    // The settings' separator is accepted first, even when it is not ASCII punctuation. Blanks and
    // control characters are excluded by c > ' ', so "1 2 2013" is no date.
    const bool punctuation = c > ' ' && c < 0x7F && !IsDigit(c) && !IsAsciiLetter(c);
    return punctuation && c != ':' && c != FFs.TimeSeparator;
  }

  bool ScanDateSeparator() {
    const size_t pos = SkipBlanks(FText, FPos);
    if (pos >= FText.size() || !IsDateSeparator(FText[pos])) return false;
    FPos = pos + 1;
    return true;
  }

  // ':' is always accepted besides the settings' separator.
  bool ScanTimeSeparator() { return ScanChar(FFs.TimeSeparator) || ScanChar(':'); }

  bool ScanFractionSeparator() {
    // No blanks are skipped here, so the separator must follow the seconds directly. The decimal
    // separator is a string and may be longer than one byte; in Czech settings it is the "," of
    // "21:05:07,25".
    for (std::string_view separator : {std::string_view("."), std::string_view(FFs.DecimalSeparator)}) {
      if (WordAt(FText, FPos, separator)) {
        FPos += separator.size();
        return true;
      }
    }
    return false;
  }

  // One to three digits of a second: ".5" is 500 milliseconds.
  bool ScanMilliseconds(int& msec) {
    // At most three digits are read, and a fourth digit fails the whole scan. Fewer digits are
    // scaled up: ".25" reads 25 and becomes 250, and ".042" stays 42.
    int digits = 0;
    msec = 0;
    for (; FPos < FText.size() && IsDigit(FText[FPos]) && digits < 3; ++FPos, ++digits) {
      msec = msec * 10 + (FText[FPos] - '0');
    }
    if (digits == 0 || (FPos < FText.size() && IsDigit(FText[FPos]))) return false;
    for (; digits < 3; ++digits) msec *= 10;
    return true;
  }

  // 0 for AM, 12 for PM (the settings' words or the English ones), -1 for neither.
  int ScanAmPm() {
    // The settings' words are tried before the English ones. FPos moves only on a match, and then
    // also past the blanks after the word.
    const size_t pos = SkipBlanks(FText, FPos);
    for (const auto& [word, baseHour] :
         {std::pair<std::string_view, int>{FFs.TimeAMString, 0}, {"AM", 0}, {FFs.TimePMString, 12}, {"PM", 12}}) {
      if (WordAt(FText, pos, word)) {
        FPos = SkipBlanks(FText, pos + word.size());
        return baseHour;
      }
    }
    return -1;
  }

  // A year of at most two digits is the one within the century window around this year.
  int WindowedYear(int year, int length) const {
    // Three or more digits are kept as written ("013" is year 13). Otherwise, with current year
    // 2025 and window 50, centuryBase is 1975: "13" becomes 1913, which lies below 1975, so it
    // becomes 2013, and "80" stays 1980. With window 0 no year is moved up a century.
    if (length > 2) return year;
    const int centuryBase = CurrentYear() - FFs.TwoDigitYearCenturyWindow;
    year += centuryBase / 100 * 100;
    if (FFs.TwoDigitYearCenturyWindow > 0 && year < centuryBase) year += 100;
    return year;
  }

  std::string_view FText;
  const TFormatSettings& FFs;
  size_t FPos = 0;
};

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
  TDateTimeScanner scanner(text, fs);
  TDateTime date;
  // result is written only on success, so a failed call leaves the caller's value as it was.
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  result = date;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
  TDateTimeScanner scanner(text, fs);
  TDateTime time;
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  result = time;
  return true;
}

// A date, optionally followed by a time; failing that, a time alone (on 30 December 1899).
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
  TDateTimeScanner scanner(text, fs);
  TDateTime date, time = 0;
  // A date must be followed by the end or by a time that reaches the end; "1.2.2013 x" fails both
  // ways.
  if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
    // For a negative date the time is subtracted, so the fraction counts away from zero: 29
    // December 1899 (-1) at 6:00 is -1.25.
    result = date >= 0 ? date + time : date - time;
    return true;
  }
  // A fresh scanner parses from the start again, so a time alone such as "9:05:07" lands on day 0.
  return TryStrToTime(text, result, fs);
}

// Shared by the three Str functions: it raises EConvertError with the text quoted and the kind of
// value named.
static TDateTime Parsed(bool (*tryParse)(std::string_view, TDateTime&, const TFormatSettings&), std::string_view text,
                        const TFormatSettings& fs, const char* what) {
  TDateTime result;
  if (!tryParse(text, result, fs)) throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
  return result;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) { return Parsed(TryStrToDate, text, fs, "date"); }

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) { return Parsed(TryStrToTime, text, fs, "time"); }

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
  return Parsed(TryStrToDateTime, text, fs, "date and time");
}
