#pragma once
// Regional settings: the date, time, number and currency conventions of the user's locale.
// Filled from the user's locale (LC_ALL, LC_TIME/LC_NUMERIC/LC_MONETARY, LANG) through ICU;
// when the locale is C, POSIX or unset the Czech settings apply: the program is Czech.
//
// Date and time formats use the pattern letters of FormatDateTime (DateTimeText.h), which are
// case-insensitive: "M" is the month, an "m" right after an hour (literals between them do
// not count) is the minute, "n" is always the minute; "AMPM" makes the hours 12-hour.

#include <array>
#include <string>
#include <string_view>

struct TFormatSettings {
  std::string LocaleName;       // ICU locale id, "cs_CZ"; also the locale of the collation
  std::string ShortDateFormat;  // "d.M.yyyy"
  std::string LongDateFormat;   // "d. MMMM yyyy"
  std::string ShortTimeFormat;  // "H:mm"
  std::string LongTimeFormat;   // "H:mm:ss"
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string DecimalSeparator;   // "," (UTF-8 text, one character)
  std::string ThousandSeparator;  // U+00A0 in Czech
  std::string CurrencyString;     // "Kč"
  int CurrencyFormat = 3;         // positive: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int NegCurrFormat = 8;          // negative, the classic 0..15 table; 8 is "-1 $"
  int CurrencyDecimals = 2;
  std::string TimeAMString;
  std::string TimePMString;
  // Names of the months (index 0 = January) and days (index 0 = Sunday), standalone forms.
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;
  std::array<std::string, 7> LongDayNames;
  // A two-digit year is read as the year nearest to this many years before the current one.
  int TwoDigitYearCenturyWindow = 50;
};

TFormatSettings CzechFormatSettings();
// Settings of an ICU locale id ("cs_CZ", "en_US", "de_DE"). Years in the short date are
// always written with four digits.
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

// The ICU locale id of a POSIX locale name: "de_DE.UTF-8" -> "de_DE", "sr_RS@latin" ->
// "sr_Latn_RS"; empty for "C", "POSIX", "C.UTF-8" and an empty name.
std::string LocaleIdFromPosix(std::string_view posixName);
// Settings read from the environment now: dates from LC_TIME, numbers from LC_NUMERIC, the
// currency from LC_MONETARY, LocaleName from LC_COLLATE, each overridden by LC_ALL and
// defaulting to LANG; a category in the C locale gets the Czech conventions.
TFormatSettings FormatSettingsFromEnvironment();

// The process-wide settings in force: read once from the user's locale on first use.
const TFormatSettings& FormatSettings();
// Replaces the process-wide settings (tests, or a program that switches locale); also switches
// the collation and case mapping of Collation.h to the new locale. Call it while no other
// thread uses the settings.
void SetFormatSettings(const TFormatSettings& settings);
