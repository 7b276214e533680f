/*
 * Table-driven test of RegionalTextToDate and RegionalTextToDateTime under cs_CZ (day.month.year)
 * and en_US (month/day/year) settings. Each case gives the locale, the text, which reader to use,
 * whether the text is valid and the expected value. Invalid texts must raise EConvertError.
 */
#include "engine/base/KDBRegionalDates.h"

#include <gtest/gtest.h>

namespace {

struct TRegionalCase {
  const char* Locale;
  const char* Text;
  bool WithTime;
  bool Valid;
  TDateTime Expected;
};

TEST(KDBRegionalDates, OnlyTheLocalesDateSeparatorPartsTheDate) {
  const TDateTime feb1st = EncodeDate(2013, 2, 1);
  const TDateTime jan2nd = EncodeDate(2013, 1, 2);
  const TDateTime tenTwenty = EncodeTime(10, 20, 0, 0);
  const TRegionalCase cases[] = {
      {"cs_CZ", "1.2.2013", false, true, feb1st},
      {"cs_CZ", "01.02.2013", false, true, feb1st},
      {"cs_CZ", " 1. 2. 2013 ", false, true, feb1st},
      {"cs_CZ", "1.2.2013.", false, true, feb1st},  // a trailing separator, as the short date may end
      {"cs_CZ", "1/2/2013", false, false, 0},
      {"cs_CZ", "1-2-2013", false, false, 0},
      {"cs_CZ", "1.2/2013", false, false, 0},
      {"cs_CZ", "1.2.2013 10:20", true, true, feb1st + tenTwenty},
      {"cs_CZ", "1.2.2013 10:20", false, false, 0},
      {"cs_CZ", "1/2/2013 10:20", true, false, 0},
      {"cs_CZ", "10:20", true, true, tenTwenty},  // a time alone
      {"en_US", "2/1/2013", false, true, feb1st},
      {"en_US", "1/2/2013", false, true, jan2nd},
      {"en_US", "01.02.2013", false, false, 0},
      {"en_US", "01-02-2013", false, false, 0},
      {"en_US", "2/1/2013 10:20 AM", true, true, feb1st + tenTwenty},
      {"en_US", "01.02.2013 10:20", true, false, 0},
  };
  for (const TRegionalCase& c : cases) {
    // Each failure is labelled with its locale and text, since all cases run inside one test.
    SCOPED_TRACE(std::string(c.Locale) + " '" + c.Text + "'");
    const TFormatSettings fs = FormatSettingsForLocale(c.Locale);
    auto read = [&] { return c.WithTime ? RegionalTextToDateTime(c.Text, fs) : RegionalTextToDate(c.Text, fs); };
    if (c.Valid) {
      // A double comparison, because results are floating day counts with the time as a fraction
      // (10:20 added to 1 February 2013).
      EXPECT_DOUBLE_EQ(read(), c.Expected);
    } else {
      EXPECT_THROW(read(), EConvertError);
    }
  }
}

}  // namespace
