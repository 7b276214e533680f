// The notice of the report, on reports made by hand.

#include "receipt/ExpiryNotice.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t KDay = 41435;  // 10.6.2013

// Builds a delivery with a fixed code, the given name and dates, and every other optional field
// empty. The code is what the body shows when the name is nothing.
TExpiringDelivery Delivery(TExpiryGroup group, TExpiryText name, std::optional<int32_t> ds,
                           std::optional<int32_t> dmt) {
  return {{group, KDay}, "8590000000008", std::move(name), ds, dmt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt};
}

// Lists the expired deliveries, then the warning ones, then the within ones, each named Rohlík
// with DS on KDay.
TExpiryReport Report(size_t expired, size_t warning, size_t within, int32_t withinDays = 7) {
  TExpiryReport report;
  report.ReportDay = KDay;
  report.WithinDays = withinDays;
  const std::pair<TExpiryGroup, size_t> groups[] = {
      {TExpiryGroup::Expired, expired}, {TExpiryGroup::Warning, warning}, {TExpiryGroup::Within, within}};
  for (const auto& [group, count] : groups)
    for (size_t i = 0; i < count; ++i) report.Deliveries.push_back(Delivery(group, "Rohlík", KDay, std::nullopt));
  return report;
}

TEST(ExpiryNotice, TheSummaryCountsTheGroupsThatHaveDeliveriesInCzech) {
  struct TCase {
    size_t Expired, Warning, Within;
    int32_t WithinDays;
    std::string Summary;
  };
  // WithinDays matters only when there are within deliveries. The last case expects the singular
  // "do 1 dne" for one day.
  const TCase cases[] = {
      {2, 3, 0, 0, "Lhůtník: 2 prošlé, 3 s upozorněním"},
      {1, 0, 0, 0, "Lhůtník: 1 prošlá"},
      {4, 0, 0, 0, "Lhůtník: 4 prošlé"},
      {5, 1, 0, 0, "Lhůtník: 5 prošlých, 1 s upozorněním"},
      {0, 2, 0, 0, "Lhůtník: 2 s upozorněním"},
      {0, 0, 6, 7, "Lhůtník: 6 do 7 dní"},
      {1, 1, 1, 1, "Lhůtník: 1 prošlá, 1 s upozorněním, 1 do 1 dne"},
  };
  for (const TCase& c : cases) {
    const auto notice = ExpiryNotice(Report(c.Expired, c.Warning, c.Within, c.WithinDays));
    ASSERT_TRUE(notice.has_value()) << c.Summary;
    EXPECT_EQ(notice->Summary, c.Summary);
    EXPECT_EQ(notice->Urgent, c.Expired > 0) << c.Summary;
  }
  // Beyond the table of cases: 0 and 11 take the same form as 5.
  EXPECT_EQ(ExpiredCountText(11), "11 prošlých");
  EXPECT_EQ(ExpiredCountText(0), "0 prošlých");
}

// Report(0, 0, 0) lists no delivery, so ExpiryNotice returns nothing.
TEST(ExpiryNotice, NothingDueDisturbsNobody) { EXPECT_FALSE(ExpiryNotice(Report(0, 0, 0)).has_value()); }

TEST(ExpiryNotice, TheBodyNamesTheFirstDeliveriesByTheirEarlierDate) {
  TExpiryReport report = Report(0, 0, 0);
  // Traced: DS KDay-1 is before DMT, giving 9.6.2013. Without DS, DMT KDay-9 gives 1.6.2013. With
  // no name the code shows, and DMT KDay+2 beats DS KDay+4. With no dates the line is the name
  // alone, expected with its control characters written as backslash escapes.
  report.Deliveries = {
      Delivery(TExpiryGroup::Expired, "Šunka výběrová", KDay - 1, KDay + 10),
      Delivery(TExpiryGroup::Expired, "Chléb", std::nullopt, KDay - 9),
      Delivery(TExpiryGroup::Warning, std::nullopt, KDay + 4, KDay + 2),
      Delivery(TExpiryGroup::Warning, "Zlý\n\x1b[2Jnázev", std::nullopt, std::nullopt),
  };
  EXPECT_EQ(ExpiryNotice(report)->Body,
            "Šunka výběrová: DS 9.6.2013\n"
            "Chléb: DMT 1.6.2013\n"
            "8590000000008: DMT 12.6.2013\n"
            "Zlý\\n\\x1b[2Jnázev");
}

TEST(ExpiryNotice, ALongListEndsWithHowManyMoreThereAre) {
  // 3 + 4 = 7 deliveries: five lines, then "… a další 2".
  const auto notice = ExpiryNotice(Report(3, 4, 0));
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->Body,
            "Rohlík: DS 10.6.2013\nRohlík: DS 10.6.2013\nRohlík: DS 10.6.2013\nRohlík: DS 10.6.2013\n"
            "Rohlík: DS 10.6.2013\n… a další 2");
  // Exactly KNoticeLines deliveries end without the "další" line.
  EXPECT_EQ(ExpiryNotice(Report(0, 5, 0))->Body.find("další"), std::string::npos);
}

}  // namespace
