/*
 * Builds TFormatSettings either from ICU locale data or as a fixed Czech set. From ICU it takes
 * month, day and AM/PM names, date and time patterns converted to the classic letters, separators
 * and number and currency symbols. Locales are chosen from the POSIX environment category by
 * category, so time, numbers, money and collation may come from different locales. One
 * process-wide instance is built from the environment on the first FormatSettings() call;
 * SetFormatSettings replaces it in place and also switches the collation locale.
 */
#include "platform/locale/FormatSettings.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/locale/Collation.h"
#include "platform/locale/IcuDatePattern.h"
#include "platform/locale/TextScan.h"

static constexpr const char* CzechLocaleId = "cs_CZ";

static std::string Utf8(const icu::UnicodeString& text) {
  std::string result;
  text.toUTF8String(result);
  return result;
}

// Raises std::runtime_error naming the locale, the data being read and ICU's error name.
static void CheckIcu(UErrorCode status, const icu::Locale& locale, const char* what) {
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("Cannot read the ") + what + " of locale " + locale.getName() + ": " +
                             u_errorName(status));
  }
}

// Copies the first names.size() entries of an ICU name list starting at `first`.
template <size_t N>
static void CopyNames(std::array<std::string, N>& names, const icu::UnicodeString* list, int32_t count, int first) {
  // Stops at the array size or at the end of ICU's list, whichever comes first; entries past the
  // list keep what they held.
  for (size_t i = 0; i < N && first + static_cast<int32_t>(i) < count; ++i) names[i] = Utf8(list[first + i]);
}

static void FillNames(TFormatSettings& fs, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  CheckIcu(status, locale, "date symbols");
  using Symbols = icu::DateFormatSymbols;
  int32_t count = 0;
  const icu::UnicodeString* list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::WIDE);
  CopyNames(fs.LongMonthNames, list, count, 0);
  list = symbols.getMonths(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
  CopyNames(fs.ShortMonthNames, list, count, 0);
  list = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::WIDE);  // [1] is Sunday
  // Starting at 1 puts Sunday at index 0, matching the formatter's DayOfWeek - 1 indexing.
  CopyNames(fs.LongDayNames, list, count, 1);
  list = symbols.getWeekdays(count, Symbols::STANDALONE, Symbols::ABBREVIATED);
  CopyNames(fs.ShortDayNames, list, count, 1);
  list = symbols.getAmPmStrings(count);
  // The AM/PM words are replaced only when ICU supplies both.
  if (count >= 2) {
    fs.TimeAMString = Utf8(list[0]);
    fs.TimePMString = Utf8(list[1]);
  }
}

static std::string IcuPattern(icu::DateFormat* format, const icu::Locale& locale) {
  // Owns the created format, so it is deleted on return and also when CheckIcu throws.
  std::unique_ptr<icu::DateFormat> owner(format);
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format);
  // A format that is not a SimpleDateFormat, including a null one from a failed creation, always
  // throws here, since the status passed is a failure.
  if (simple == nullptr) CheckIcu(U_UNSUPPORTED_ERROR, locale, "date format");
  icu::UnicodeString pattern;
  return Utf8(simple->toPattern(pattern));
}

static void FillDateTimeFormats(TFormatSettings& fs, const icu::Locale& locale) {
  using Format = icu::DateFormat;
  const std::string shortDate = IcuPattern(Format::createDateInstance(Format::kShort, locale), locale);
  const std::string shortTime = IcuPattern(Format::createTimeInstance(Format::kShort, locale), locale);
  fs.ShortDateFormat = ClassicDatePattern(shortDate);
  fs.LongDateFormat = ClassicDatePattern(IcuPattern(Format::createDateInstance(Format::kLong, locale), locale));
  fs.ShortTimeFormat = ClassicDatePattern(shortTime);
  // The long time of the classic settings has seconds and no zone: ICU's medium time.
  fs.LongTimeFormat = ClassicDatePattern(IcuPattern(Format::createTimeInstance(Format::kMedium, locale), locale));
  fs.DateSeparator = IcuPatternSeparator(shortDate, '/');
  fs.TimeSeparator = IcuPatternSeparator(shortTime, ':');
}

// Whether a blank ends right before position `end`.
static bool BlankEndsAt(std::string_view text, size_t end) {
  // Tries blanks of one to three bytes that end exactly at end, so multi-byte blanks measured by
  // BlankLength also count.
  for (size_t length = 1; length <= 3 && length <= end; ++length) {
    if (BlankLength(text, end - length) == length) return true;
  }
  return false;
}

// The classic currency formats from the positive subpattern of ICU's currency format: where
// the currency sign stands and whether a blank parts it from the amount. The negative amount
// puts a minus in front, as ICU does: "-$1", "-1 Kč".
static void FillCurrencyFormat(TFormatSettings& fs, std::string_view pattern) {
  // Only the positive subpattern, before any ';', is examined.
  pattern = pattern.substr(0, pattern.find(';'));
  static constexpr std::string_view currencySign = "\xC2\xA4";
  const size_t sign = pattern.find(currencySign);
  const size_t amount = pattern.find_first_of("#0");
  // Without both a currency sign and a digit placeholder the currency fields keep their values.
  if (sign == std::string_view::npos || amount == std::string_view::npos) return;
  const bool before = sign < amount;
  const bool spaced = before ? BlankLength(pattern, sign + currencySign.size()) > 0 : BlankEndsAt(pattern, sign);
  static constexpr int negativeOf[4] = {1, 5, 9, 8};
  // 0 is sign before without a blank, 1 after without, 2 before with a blank and 3 after with one.
  // The last gives NegCurrFormat 8, the same pair CzechFormatSettings fixes.
  fs.CurrencyFormat = (before ? 0 : 1) + (spaced ? 2 : 0);
  fs.NegCurrFormat = negativeOf[fs.CurrencyFormat];
}

static void FillNumbers(TFormatSettings& fs, const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  // One check after both ICU calls catches a failure of either, since ICU calls do nothing once
  // the status holds an error.
  std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(locale, status));
  CheckIcu(status, locale, "number format");
  fs.DecimalSeparator = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  fs.ThousandSeparator = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  fs.CurrencyString = Utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
  fs.CurrencyDecimals = currency->getMaximumFractionDigits();
  // The currency pattern is read only from a DecimalFormat; otherwise the placement fields keep
  // their values.
  if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(currency.get())) {
    icu::UnicodeString pattern;
    FillCurrencyFormat(fs, Utf8(decimal->toPattern(pattern)));
  }
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
  const icu::Locale locale(localeName.c_str());
  TFormatSettings fs;
  fs.LocaleName = locale.getName();
  FillNames(fs, locale);
  FillDateTimeFormats(fs, locale);
  FillNumbers(fs, locale);
  return fs;
}

// Used when no environment variable names a usable locale. Only the names come from ICU; patterns,
// separators and currency are fixed.
TFormatSettings CzechFormatSettings() {
  TFormatSettings fs;
  fs.LocaleName = CzechLocaleId;
  FillNames(fs, icu::Locale(fs.LocaleName.c_str()));
  fs.ShortDateFormat = "d.M.yyyy";
  fs.LongDateFormat = "d. MMMM yyyy";
  fs.ShortTimeFormat = "H:mm";
  fs.LongTimeFormat = "H:mm:ss";
  fs.DateSeparator = '.';
  fs.TimeSeparator = ':';
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = "\xC2\xA0";
  fs.CurrencyString = "Kč";
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  fs.CurrencyDecimals = 2;
  return fs;
}

// Drops the codeset and modifier and maps the latin and cyrillic modifiers to a script after the
// language: "sr_RS.UTF-8@latin" becomes "sr_Latn_RS" and "sr@latin" becomes "sr_Latn". "C",
// "POSIX" and "C.UTF-8" give "".
std::string LocaleIdFromPosix(std::string_view posixName) {
  const size_t at = posixName.find('@');
  const std::string_view modifier = at == std::string_view::npos ? "" : posixName.substr(at + 1);
  std::string id(posixName.substr(0, posixName.find_first_of(".@")));
  if (id == "C" || id == "POSIX") return "";
  const char* script = modifier == "latin" ? "_Latn" : modifier == "cyrillic" ? "_Cyrl" : nullptr;
  if (script != nullptr && !id.empty()) id.insert(std::min(id.find('_'), id.size()), script);
  return id;
}

// The POSIX locale name in force for a category.
static std::string PosixLocaleOf(const char* category) {
  // POSIX precedence: LC_ALL overrides the category, which overrides LANG; empty values are
  // skipped.
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

static TFormatSettings SettingsOfCategory(const char* category) {
  const std::string id = LocaleIdFromPosix(PosixLocaleOf(category));
  return id.empty() ? CzechFormatSettings() : FormatSettingsForLocale(id);
}

TFormatSettings FormatSettingsFromEnvironment() {
  // Names, patterns and separators come from LC_TIME; the numeric and monetary fields are then
  // overlaid from their own categories.
  TFormatSettings result = SettingsOfCategory("LC_TIME");
  const TFormatSettings numbers = SettingsOfCategory("LC_NUMERIC");
  result.DecimalSeparator = numbers.DecimalSeparator;
  result.ThousandSeparator = numbers.ThousandSeparator;
  const TFormatSettings money = SettingsOfCategory("LC_MONETARY");
  result.CurrencyString = money.CurrencyString;
  result.CurrencyFormat = money.CurrencyFormat;
  result.NegCurrFormat = money.NegCurrFormat;
  result.CurrencyDecimals = money.CurrencyDecimals;
  const std::string collation = LocaleIdFromPosix(PosixLocaleOf("LC_COLLATE"));
  // LocaleName follows LC_COLLATE, in ICU's canonical form, and is the Czech id when that category
  // names no locale.
  result.LocaleName = collation.empty() ? CzechLocaleId : icu::Locale(collation.c_str()).getName();
  return result;
}

static TFormatSettings& ProcessSettings() {
  // Built once on first use, from the environment as it is at that moment; later environment
  // changes are not seen.
  static TFormatSettings settings = FormatSettingsFromEnvironment();
  return settings;
}

// Returns a reference to the shared instance, which SetFormatSettings overwrites in place, so the
// reference stays valid and then shows the new values.
const TFormatSettings& FormatSettings() { return ProcessSettings(); }

void SetFormatSettings(const TFormatSettings& settings) {
  ProcessSettings() = settings;
  // Keeps collation on the same locale as the new settings.
  SetCollationLocale(settings.LocaleName);
}
