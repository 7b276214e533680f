/*
 * Checks the regional settings end to end: the Czech conventions for the C locale, ICU-derived
 * settings for other locales, round trips of dates, floats and currency amounts through each
 * locale's settings, the mapping of POSIX names to ICU ids, and which environment variable governs
 * each category. TScopedEnvironment sets variables for one block and restores them when the block
 * ends, so each environment case starts from a known state and leaves the process as it found it.
 */
#include "platform/locale/FormatSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/locale/DateTimeText.h"
#include "platform/locale/NumberText.h"

namespace {

// FormatSettings() is read only once, on first use, so this expectation holds only if nothing has
// called SetFormatSettings earlier in the same process.
TEST(FormatSettings, TheCLocaleGivesTheCzechSettings) {
  // The suite runs with LC_ALL=C.
  const TFormatSettings& fs = FormatSettings();
  EXPECT_EQ(fs.LocaleName, "cs_CZ");
  EXPECT_EQ(fs.ShortDateFormat, "d.M.yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "H:mm:ss");
  EXPECT_EQ(fs.ShortTimeFormat, "H:mm");
  EXPECT_EQ(fs.DateSeparator, '.');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.DecimalSeparator, ",");
  // The no-break space is two bytes in UTF-8, which is why the separators are strings rather than
  // chars.
  EXPECT_EQ(fs.ThousandSeparator, "\u00A0");
  EXPECT_EQ(fs.CurrencyString, "Kč");
  EXPECT_EQ(fs.CurrencyFormat, 3);
  EXPECT_EQ(fs.NegCurrFormat, 8);
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  EXPECT_EQ(fs.LongMonthNames[0], "leden");
  EXPECT_EQ(fs.LongMonthNames[11], "prosinec");
  EXPECT_EQ(fs.LongDayNames[0], "neděle");
  EXPECT_EQ(fs.LongDayNames[1], "pondělí");
}

TEST(FormatSettings, OtherLocalesComeFromIcu) {
  const TFormatSettings us = FormatSettingsForLocale("en_US");
  EXPECT_EQ(us.LocaleName, "en_US");
  EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
  // The ICU day period "a" becomes "ampm", and the lowercase "h" keeps the hours 12-hour.
  EXPECT_EQ(us.LongTimeFormat, "h:mm:ss ampm");
  EXPECT_EQ(us.DateSeparator, '/');
  EXPECT_EQ(us.DecimalSeparator, ".");
  EXPECT_EQ(us.ThousandSeparator, ",");
  EXPECT_EQ(us.CurrencyString, "$");
  EXPECT_EQ(us.CurrencyFormat, 0);  // "$1"
  EXPECT_EQ(us.NegCurrFormat, 1);   // "-$1"
  EXPECT_EQ(us.TimeAMString, "AM");
  EXPECT_EQ(us.LongMonthNames[1], "February");
  EXPECT_EQ(us.ShortDayNames[5], "Fri");

  const TFormatSettings de = FormatSettingsForLocale("de_DE");
  EXPECT_EQ(de.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(de.LongTimeFormat, "HH:mm:ss");
  EXPECT_EQ(de.DecimalSeparator, ",");
  EXPECT_EQ(de.ThousandSeparator, ".");
  EXPECT_EQ(de.CurrencyString, "€");
  EXPECT_EQ(de.CurrencyFormat, 3);  // "1 €"

  const TFormatSettings ja = FormatSettingsForLocale("ja_JP");
  EXPECT_EQ(ja.ShortDateFormat, "yyyy/MM/dd");
  // Yen amounts carry no decimals, so CurrToStrF writes no fraction for this locale.
  EXPECT_EQ(ja.CurrencyDecimals, 0);
}

TEST(FormatSettings, EveryLocaleReadsBackWhatItWrites) {
  // Day 1 and month 2 differ, so a swapped day/month order would not read back. Hour 21 is after
  // noon, so the 12-hour locales must write and parse the PM string. Minutes 5 and seconds 7 are
  // distinct, so a minute/second mix-up would also show.
  const TDateTime value = EncodeDate(2013, 2, 1) + EncodeTime(21, 5, 7, 0);
  for (const char* id : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "ko_KR", "hu_HU", "fi_FI", "zh_CN", "ar_EG",
                         "he_IL", "pl_PL", "sk_SK", "nl_NL", "pt_BR", "sv_SE", "de_CH", "hi_IN"}) {
    const TFormatSettings fs = FormatSettingsForLocale(id);
    const std::string dateTime = DateTimeToStr(value, fs);
    EXPECT_EQ(StrToDateTime(dateTime, fs), value) << id << " " << dateTime;
    // -1234.5 is exactly representable, so an exact comparison is valid; it checks the sign and
    // the decimal separator of each locale.
    EXPECT_EQ(StrToFloat(FloatToStr(-1234.5, fs), fs), -1234.5L) << id;
    // Seven integer digits force two thousand separators, and the negative template of the locale
    // must be recognized again by StrToCurr.
    const std::string amount = CurrToStrF(-1234567, fs);
    EXPECT_EQ(StrToCurr(amount, fs), -1234567) << id << " " << amount;
  }
}

TEST(FormatSettings, PosixNamesMapToIcuIds) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de_DE"},
      {"en_US", "en_US"},
      {"cs_CZ.utf8@euro", "cs_CZ"},
      {"sr_RS@latin", "sr_Latn_RS"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"", ""},
  };
  for (const auto& [posix, icu] : cases) EXPECT_EQ(LocaleIdFromPosix(posix), icu) << posix;
}

// Sets environment variables for one test and puts the old values back afterwards.
class TScopedEnvironment {
 public:
  // Each variable's previous value is saved before it is changed (nullopt when it was unset); a
  // null value unsets the variable instead of setting it.
  TScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
  }
  // Restores every saved variable, unsetting those that did not exist before the constructor ran.
  ~TScopedEnvironment() {
    for (const auto& [name, value] : FSaved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> FSaved;
};

TEST(FormatSettings, EachCategoryFollowsItsOwnVariableAndLcAllOverridesThemAll) {
  {
    // LC_TIME and LC_COLLATE are unset, so they fall back to LANG. LC_NUMERIC has its own locale,
    // and LC_MONETARY=C gives Czech conventions for the currency alone.
    TScopedEnvironment env({{"LC_ALL", nullptr},
                            {"LANG", "en_US.UTF-8"},
                            {"LC_TIME", nullptr},
                            {"LC_NUMERIC", "de_DE.UTF-8"},
                            {"LC_MONETARY", "C"},
                            {"LC_COLLATE", nullptr}});
    const TFormatSettings fs = FormatSettingsFromEnvironment();
    EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");  // LANG
    EXPECT_EQ(fs.DecimalSeparator, ",");        // LC_NUMERIC
    EXPECT_EQ(fs.ThousandSeparator, ".");
    EXPECT_EQ(fs.CurrencyString, "Kč");  // LC_MONETARY=C: Czech
    EXPECT_EQ(fs.LocaleName, "en_US");   // collation from LANG
  }
  {
    // LC_TIME, LC_MONETARY and LC_COLLATE keep whatever the surrounding environment holds; LC_ALL
    // overrides them as well as LANG and LC_NUMERIC.
    TScopedEnvironment env({{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}});
    const TFormatSettings fs = FormatSettingsFromEnvironment();
    EXPECT_EQ(fs.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(fs.DecimalSeparator, ",");
    EXPECT_EQ(fs.LocaleName, "de_DE");
  }
  {
    // With every variable unset, every category falls back to the Czech settings.
    TScopedEnvironment env({{"LC_ALL", nullptr},
                            {"LANG", nullptr},
                            {"LC_TIME", nullptr},
                            {"LC_NUMERIC", nullptr},
                            {"LC_MONETARY", nullptr},
                            {"LC_COLLATE", nullptr}});
    const TFormatSettings fs = FormatSettingsFromEnvironment();
    EXPECT_EQ(fs.ShortDateFormat, "d.M.yyyy");
    EXPECT_EQ(fs.LocaleName, "cs_CZ");
  }
}

}  // namespace
