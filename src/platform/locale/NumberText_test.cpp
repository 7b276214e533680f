/*
 * Checks how numbers and currency amounts are turned into text and read back. It uses the default
 * settings, which the suite expects to be the Czech ones (decimal comma, no-break space between
 * groups, the currency after the amount), and en_US and de_DE settings, some copied and edited.
 * The float tests cover when the general format switches to exponent form, reading with only the
 * settings' separator, and round trips through text. The currency tests cover rounding, the
 * negative formats and the spellings the reader accepts.
 */
#include "platform/locale/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/locale/ConvertError.h"

namespace {

// The suite runs with LC_ALL=C: the default settings are the Czech ones.

TEST(NumberText, FloatsInGeneralFormatWithTheDecimalComma) {
  // Each row is a value and its expected text. -0.0 must lose its sign. 0.1 + 0.2, whose exact
  // double is just above 0.3, comes out as 0,3 at 15 significant digits. 9.999999999999999 rounds
  // up to ten, so it is written as 10 and not as a row of nines.
  const std::pair<double, const char*> cases[] = {
      {1.5, "1,5"},
      {0, "0"},
      {-0.0, "0"},
      {-2.25, "-2,25"},
      {100, "100"},
      {0.1 + 0.2, "0,3"},  // 15 significant digits
      {1.0 / 3, "0,333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},  // more integer digits than the precision
      {1e20, "1E20"},
      {-1.25e300, "-1,25E300"},
      {0.00001, "0,00001"},
      {0.000012345, "0,000012345"},
      {0.0000012345, "1,2345E-6"},  // below 0.00001
      {9.999999999999999, "10"},    // rounds up to the next power of ten
      {std::numeric_limits<double>::infinity(), "INF"},
      {std::nan(""), "NAN"},
  };
  // The expected text goes into the failure message, so a failing row names itself.
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text) << text;
  // The long double overload writes 18 significant digits, three more than the double case above.
  EXPECT_EQ(FloatToStr(1.0L / 3), "0,333333333333333333");  // 18 digits for the extended type
  EXPECT_EQ(FloatToStr(1.5L), "1,5");
}

TEST(NumberText, FloatsReadOnlyWithTheSettingsSeparator) {
  const std::pair<const char*, long double> cases[] = {
      {"1,5", 1.5L}, {" -1,5E3 ", -1500}, {"+2", 2},  {"1e-2", 0.01L},
      {",5", 0.5L},  {"5,", 5},           {"007", 7}, {"-inf", -std::numeric_limits<long double>::infinity()},
  };
  for (const auto& [text, expected] : cases) {
    // The preset -1 differs from every expected value, so a reader that returned true without
    // storing anything would fail.
    long double value = -1;
    EXPECT_TRUE(TryStrToFloat(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  // These are refused: a point where the settings want a comma, trailing junk, empty or blank
  // text, a separator or sign alone, a blank inside the digits, an exponent without a mantissa or
  // without digits, a doubled sign or separator, an exponent out of range, and hexadecimal.
  for (const char* text : {"1.5", "1,5x", "", " ", ",", "-", "1 000", "E5", "1E", "--1", "1,5,", "1E99999", "0x10"}) {
    long double value = -1;
    EXPECT_FALSE(TryStrToFloat(text, value)) << text;
    // A refused text must leave the output value untouched.
    EXPECT_EQ(value, -1) << text;
  }
  // This copy of the settings uses a point, which shows that the separator comes from the settings
  // passed and is not fixed.
  TFormatSettings withPoint = FormatSettings();
  withPoint.DecimalSeparator = ".";
  EXPECT_EQ(StrToFloat("1.5", withPoint), 1.5L);
  EXPECT_THROW(StrToFloat("1,5", withPoint), EConvertError);
  // The message must quote the text exactly as it was given.
  try {
    StrToFloat("1.5");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1.5' is not a valid floating point value");
  }
}

// Doubles must come back exactly after the trip through text. Long doubles, written with 18
// digits, need only come back within a relative error of 1e-17.
TEST(NumberText, FloatTextRoundTrips) {
  for (double value : {1.5, -0.001, 123.456, 1e-10, 6.02214076e23, 0.1}) {
    EXPECT_EQ(static_cast<double>(StrToFloat(FloatToStr(value))), value) << FloatToStr(value);
  }
  for (long double value : {1.0L / 3, 2.0L / 3, 1e-300L}) {
    EXPECT_NEAR(StrToFloat(FloatToStr(value)) / value, 1.0L, 1e-17L) << FloatToStr(value);
  }
}

TEST(NumberText, CurrencyInTheSettingsFormats) {
  const std::pair<double, const char*> czech[] = {
      {1234.5, "1\u00A0234,50 Kč"},
      {-1234.5, "-1\u00A0234,50 Kč"},
      {0, "0,00 Kč"},
      {0.125, "0,13 Kč"},   // half away from zero
      {-0.001, "0,00 Kč"},  // no minus for an amount that rounds to zero
      {999.995, "1\u00A0000,00 Kč"},
      {1234567.891, "1\u00A0234\u00A0567,89 Kč"},
  };
  for (const auto& [value, text] : czech) EXPECT_EQ(CurrToStrF(value), text) << value;
  const TFormatSettings us = FormatSettingsForLocale("en_US");
  EXPECT_EQ(CurrToStrF(1234.5, us), "$1,234.50");
  EXPECT_EQ(CurrToStrF(-1234.5, us), "-$1,234.50");
  TFormatSettings accounting = us;
  // As the expected text shows, format 14 puts a negative amount in parentheses with a blank after
  // the currency. With CurrencyDecimals 0, 1234.5 rounds half away from zero to 1,235.
  accounting.NegCurrFormat = 14;
  accounting.CurrencyDecimals = 0;
  EXPECT_EQ(CurrToStrF(-1234.5, accounting), "($ 1,235)");

  // CurrToStr keeps at most four decimals and drops trailing zeros. 1.23456 gives 1,2346, and
  // 0.00001 rounds to 0.
  const std::pair<double, const char*> plain[] = {
      {1234.5, "1234,5"}, {2, "2"}, {-0.25, "-0,25"}, {0.00001, "0"}, {1.23456, "1,2346"}};
  for (const auto& [value, text] : plain) EXPECT_EQ(CurrToStr(value), text) << value;
}

TEST(NumberText, CurrencyReadsPlainNumbersAndTheCurrencyFormat) {
  // The reader takes a plain space where the separator is a no-break one, parentheses for a
  // negative amount, and the currency on either side.
  const std::pair<const char*, double> cases[] = {
      {"1\u00A0234,50 Kč", 1234.5},
      {"1 234,50 Kč", 1234.5},  // a plain space where the separator is a no-break one
      {"1234,5", 1234.5},
      {"-1\u00A0234,50 Kč", -1234.5},
      {"(1 234,50 Kč)", -1234.5},
      {"Kč 12", 12},
      {" 12 Kč ", 12},
      {"1,23456", 1.2346},  // four decimals are kept
  };
  for (const auto& [text, expected] : cases) {
    double value = -1;
    EXPECT_TRUE(TryStrToCurr(text, value)) << text;
    EXPECT_DOUBLE_EQ(value, expected) << text;
  }
  // These are refused: the currency alone, empty text, letters, trailing junk, a group of two
  // digits, two decimal separators, a doubled minus, a minus inside parentheses, and exponent
  // form.
  for (const char* text : {"Kč", "", "abc", "1 234,50 Kč x", "12 34,5", "1,2,3", "--1", "(-1)", "1e20"}) {
    double value = -1;
    EXPECT_FALSE(TryStrToCurr(text, value)) << text;
  }
  const TFormatSettings us = FormatSettingsForLocale("en_US");
  EXPECT_DOUBLE_EQ(StrToCurr("$1,234.50", us), 1234.5);
  EXPECT_DOUBLE_EQ(StrToCurr("-$1,234.50", us), -1234.5);
  // The minus may follow the currency sign or, as in 1.5$-, come after the whole amount.
  EXPECT_DOUBLE_EQ(StrToCurr("$-1", us), -1);
  EXPECT_DOUBLE_EQ(StrToCurr("1.5$-", us), -1.5);
  const TFormatSettings de = FormatSettingsForLocale("de_DE");
  EXPECT_DOUBLE_EQ(StrToCurr("1.234,50 €", de), 1234.5);
  EXPECT_THROW(StrToCurr("1.5", de), EConvertError);  // not a thousand separator, not a decimal one
  // Amounts written by CurrToStrF must read back to the same value. 1e9 gives a text with three
  // group separators.
  for (double value : {1234.5, -0.25, 1e9}) EXPECT_DOUBLE_EQ(StrToCurr(CurrToStrF(value)), value);
}

}  // namespace
