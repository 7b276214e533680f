#pragma once
// Regional settings: the date, time, number and currency conventions of the user's locale.
// Filled from the user's locale (LC_ALL, LC_TIME/LC_NUMERIC/LC_MONETARY, LANG) through ICU;
// when the locale is C, POSIX or unset the Czech settings apply: the program is Czech.

#include <string>

struct TFormatSettings {
  std::string LocaleName;       // ICU locale id, "cs_CZ"
  std::string ShortDateFormat;  // "d.M.yyyy"
  std::string LongDateFormat;   // "d. MMMM yyyy"
  std::string ShortTimeFormat;  // "H:mm"
  std::string LongTimeFormat;   // "H:mm:ss"
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string DecimalSeparator;   // "," (UTF-8 text, one character)
  std::string ThousandSeparator;  // U+00A0 in Czech
  std::string CurrencyString;     // "Kč"
  int CurrencyFormat = 3;  // positive: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int NegCurrFormat = 8;   // negative, the classic 0..15 table; 8 is "-1 $"
  int CurrencyDecimals = 2;
  std::string TimeAMString;
  std::string TimePMString;
};

TFormatSettings CzechFormatSettings();
// Settings of an ICU locale id ("cs_CZ", "en_US", "de_DE").
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

// The process-wide settings in force: read once from the user's locale on first use.
const TFormatSettings& FormatSettings();
// Replaces the process-wide settings (tests, or a program that switches locale); also switches
// the collation and case mapping of Collation.h to the new locale.
void SetFormatSettings(const TFormatSettings& settings);
