#include "platform/locale/IcuDatePattern.h"

#include <gtest/gtest.h>

namespace {

TEST(IcuDatePattern, PatternLettersBecomeTheClassicOnes) {
  const struct {
    const char* Icu;
    const char* Classic;
  } cases[] = {
      {"dd.MM.yy", "dd.MM.yyyy"},
      {"M/d/yy", "M/d/yyyy"},
      {"y. MM. dd.", "yyyy. MM. dd."},
      {"d. MMMM y", "d. MMMM yyyy"},
      {"EEEE, MMMM d, y", "dddd, MMMM d, yyyy"},
      {"H:mm:ss", "H:mm:ss"},
      {"HH:mm", "HH:mm"},
      {"h:mm:ss\u202Fa", "h:mm:ss ampm"},                   // the narrow no-break space becomes a space
      {"a h:mm", "ampm h:mm"},                              // minutes after an hour, with AM/PM first
      {"mm:ss.SSS", "nn:ss.zzz"},                           // minutes without an hour before them
      {"h:mm:ss a zzzz", "h:mm:ss ampm"},                   // the zone has no classic field
      {"d 'de' MMMM 'de' y", "d \"de\" MMMM \"de\" yyyy"},  // quoted letters stay literal
      {"HH 'h' mm", "HH \"h\" mm"},
      {"d''MM", "d\"'\"MM"},
      {"d\u200F/M\u200F/y", "d/M/yyyy"},  // direction marks are left out
  };
  for (const auto& c : cases) EXPECT_EQ(ClassicDatePattern(c.Icu), c.Classic) << c.Icu;
}

TEST(IcuDatePattern, SeparatorIsTheFirstPunctuationBetweenFields) {
  EXPECT_EQ(IcuPatternSeparator("dd.MM.yy", '/'), '.');
  EXPECT_EQ(IcuPatternSeparator("M/d/yy", '.'), '/');
  EXPECT_EQ(IcuPatternSeparator("y-MM-dd", '/'), '-');
  EXPECT_EQ(IcuPatternSeparator("'le' d MMMM", '/'), '/');  // quoted text and blanks do not count
  EXPECT_EQ(IcuPatternSeparator("HH:mm", '.'), ':');
}

}  // namespace
