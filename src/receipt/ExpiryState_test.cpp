// The state a row of the window shows, and its sentence, around the day 100.

#include "receipt/ExpiryState.h"

#include <gtest/gtest.h>

namespace {

using enum TExpiryGroup;

struct TStateCase {
  const char* Why;
  TExpiryDates Dates;
  std::optional<TExpiryGroup> State;
  const char* Text;
};

TEST(DeliveryState, TheRowSaysItsStateAndTheDaysLeftInCzech) {
  // "warning tomorrow" has no state, because the row looks no days ahead. A delivery with only a
  // warning still to come has no DS or DMT to count from, so its sentence is empty. Where both DS
  // and DMT exist, the earlier one counts: DMT 105 gives 5 days.
  const TStateCase cases[] = {
      {"use-by yesterday", {.DS = 99, .EXDS = 95}, Expired, "Prošlé před 1 dnem"},
      {"best-before three days ago", {.DS = 130, .DMT = 97}, Expired, "Prošlé před 3 dny"},
      {"five days ago", {.DMT = 95}, Expired, "Prošlé před 5 dny"},
      {"use-by today has not passed", {.DS = 100, .EXDS = 96}, Warning, "Upozornění: končí dnes"},
      {"warning today, the lead days before", {.DS = 101, .EXDS = 100}, Warning, "Upozornění: zbývá 1 den"},
      {"warning passed, three days left", {.DMT = 103, .EXDMT = 99}, Warning, "Upozornění: zbývají 3 dny"},
      {"a warning counted to the earlier date", {.DS = 120, .DMT = 105, .EXDS = 90}, Warning, "Upozornění: zbývá 5 dní"},
      {"a warning without DS or DMT", {.EXDMT = 100}, Warning, "Upozornění"},
      {"warning tomorrow", {.DS = 104, .EXDS = 101}, std::nullopt, "Zbývají 4 dny"},
      {"far ahead", {.DS = 140}, std::nullopt, "Zbývá 40 dní"},
      {"no dates", {}, std::nullopt, ""},
      {"only a warning still to come", {.EXDS = 130}, std::nullopt, ""},
  };
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_EQ(DeliveryState(c.Dates, 100), c.State);
    EXPECT_EQ(DeliveryStateText(c.Dates, 100), c.Text);
  }
}

TEST(ExpiryCountsText, NamesTheGroupsAsTheReportDoes) {
  // With zero, the count is still written out.
  EXPECT_EQ(ExpiryCountsText({.Expired = 2, .Warning = 0, .Within = 11}, 7), "Prošlé: 2 · Upozornění: 0 · Do 7 dní: 11");
  // A value-initialised TExpiryCounts gives zero counts, and one day ahead gives the singular "Do
  // 1 dne".
  EXPECT_EQ(ExpiryCountsText({}, 1), "Prošlé: 0 · Upozornění: 0 · Do 1 dne: 0");
}

}  // namespace
