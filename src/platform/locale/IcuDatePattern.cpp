/*
 * Rewrites ICU date/time patterns into FormatDateTime letters by scanning left to right. Quoted
 * ICU literals and runs of non-letters pass through AppendLiteral, which re-quotes letters and
 * quote characters so FormatDateTime prints them unchanged. Each run of one repeated ICU letter
 * becomes a single classic field through ClassicField. The letter of the previous field is carried
 * along so that an "m" run can tell minutes after an hour from other minutes. IcuPatternSeparator
 * scans the same way but only looks for the first punctuation character after a field.
 */
#include "platform/locale/IcuDatePattern.h"

#include "platform/locale/TextScan.h"

// Counts how many times the character at pos repeats, for example 4 for "MMMM y" at 0; returns 0
// when pos is at the end.
static size_t RunLength(std::string_view pattern, size_t pos) {
  size_t end = pos;
  while (end < pattern.size() && pattern[end] == pattern[pos]) ++end;
  return end - pos;
}

static bool IsHourLetter(char c) { return c == 'H' || c == 'k' || c == 'h' || c == 'K'; }

// The classic field of `count` ICU letters `letter`; empty for a field left out.
static std::string ClassicField(char letter, size_t count, char lastLetter) {
  // Any count of 2 or more counts as two digits, so "HHH" still becomes "HH".
  const bool two = count >= 2;
  switch (letter) {
    case 'y':
    case 'Y':
    case 'u':
    case 'U':
    case 'r':
      return "yyyy";
    case 'M':
    case 'L':
      // Counts above 4 (the narrow month form) are capped at "MMMM".
      return std::string(count > 4 ? 4 : count, 'M');
    case 'd':
      return two ? "dd" : "d";
    case 'E':
      return count > 3 ? "dddd" : "ddd";
    case 'c':
    case 'e':
      // One or two c/e letters mean a numeric weekday, which has no classic field, so they are
      // dropped.
      return count < 3 ? "" : count > 3 ? "dddd" : "ddd";
    case 'H':
    case 'k':
      return two ? "HH" : "H";
    case 'h':
    case 'K':
      return two ? "hh" : "h";
    case 'm':
      // lastLetter is the letter of the previous field, whatever the literals between them, so in
      // "H:mm" the m follows H and gives "mm", while in "mm:ss.SSS" it gives "nn".
      return IsHourLetter(lastLetter) ? (two ? "mm" : "m") : (two ? "nn" : "n");
    case 's':
      return two ? "ss" : "s";
    case 'S':
      // A fraction of any length becomes "zzz".
      return "zzz";
    case 'a':
    case 'b':
    case 'B':
      return "ampm";
    default:
      return "";
  }
}

// Appends literal text so that FormatDateTime prints it as it is: characters that are
// pattern letters or quotes there are quoted.
static void AppendLiteral(std::string& out, std::string_view text) {
  // Direction marks are dropped, and a run of blanks (such as U+202F) becomes one space. ASCII
  // letter runs are wrapped in double quotes ("de" becomes "\"de\""), and a quote character is
  // wrapped in the other kind of quote.
  for (size_t pos = 0; pos < text.size();) {
    if (const size_t mark = DirectionMarkLength(text, pos)) {
      pos += mark;
    } else if (const size_t blank = BlankLength(text, pos)) {
      out += ' ';
      pos += blank;
    } else if (IsAsciiLetter(text[pos])) {
      out += '"';
      while (pos < text.size() && IsAsciiLetter(text[pos])) out += text[pos++];
      out += '"';
    } else if (text[pos] == '"' || text[pos] == '\'') {
      out += text[pos] == '"' ? "'\"'" : "\"'\"";
      ++pos;
    } else {
      out += text[pos++];
    }
  }
}

// Reads an ICU quoted literal starting at the apostrophe at pos; '' is an apostrophe.
static std::string QuotedLiteral(std::string_view pattern, size_t& pos) {
  // Two apostrophes outside a quoted section are a literal apostrophe: "d''MM" gives "'", which
  // AppendLiteral writes as "\"'\"".
  if (pattern.substr(pos, 2) == "''") {
    pos += 2;
    return "'";
  }
  std::string text;
  // Inside quotes, "''" is an escaped apostrophe and a lone apostrophe closes the literal, leaving
  // pos just past it. An unclosed quote runs to the end of the pattern.
  for (++pos; pos < pattern.size(); ++pos) {
    if (pattern[pos] != '\'') {
      text += pattern[pos];
    } else if (pattern.substr(pos, 2) == "''") {
      text += '\'';
      ++pos;
    } else {
      ++pos;
      break;
    }
  }
  return text;
}

std::string ClassicDatePattern(std::string_view icuPattern) {
  std::string out;
  char lastLetter = 0;
  for (size_t pos = 0; pos < icuPattern.size();) {
    const char c = icuPattern[pos];
    if (c == '\'') {
      AppendLiteral(out, QuotedLiteral(icuPattern, pos));
    } else if (IsAsciiLetter(c)) {
      const size_t count = RunLength(icuPattern, pos);
      // lastLetter is updated even for fields that produce nothing, so in "a h:mm" the minutes see
      // the h.
      out += ClassicField(c, count, lastLetter);
      lastLetter = c;
      pos += count;
    } else {
      size_t end = pos;
      while (end < icuPattern.size() && !IsAsciiLetter(icuPattern[end]) && icuPattern[end] != '\'') ++end;
      AppendLiteral(out, icuPattern.substr(pos, end - pos));
      pos = end;
    }
  }
  // Dropped trailing fields leave trailing blanks: "h:mm:ss a zzzz" yields "h:mm:ss ampm " before
  // trimming.
  return std::string(TrimBlanks(out));
}

// Quoted text is skipped whole, so its letters never set afterField. In "'le' d MMMM" only a space
// follows a field, so the fallback is returned.
char IcuPatternSeparator(std::string_view icuPattern, char fallback) {
  bool afterField = false;
  for (size_t pos = 0; pos < icuPattern.size();) {
    const char c = icuPattern[pos];
    if (c == '\'') {
      QuotedLiteral(icuPattern, pos);
      continue;
    }
    if (IsAsciiLetter(c)) {
      afterField = true;
    } else if (afterField && c > ' ' && c < 0x7F && !IsDigit(c)) {
      return c;
    }
    ++pos;
  }
  return fallback;
}
