// The report of what expires soon: where a delivery stands by its dates, and the report read
// out of a real receipt database, with its date indexes and without them.

#include "receipt/ExpiryReport.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "TestFolder.h"
#include "engine/base/KDBException.h"
#include "platform/locale/DateTime.h"
#include "receipt/ReceiptDatabases.h"
#include "engine/api/KDBEngine.h"

namespace {

using enum TExpiryGroup;

// A Group of nullopt means PlaceDelivery must return nothing; Day is compared only when a place is
// expected.
struct TPlaceCase {
  const char* Why;
  TExpiryDates Dates;
  int32_t WithinDays;
  std::optional<TExpiryGroup> Group;
  int32_t Day = 0;
};

// The report day is day 100.
TEST(PlaceDelivery, EachDeliveryStandsInTheFirstGroupItQualifiesForByItsEarliestDate) {
  // Read from the cases: a DS or DMT before the day is Expired, and an EXDS or EXDMT on or before
  // it is Warning. Otherwise the earliest date within the next WithinDays days gives Within; with
  // 7, DS 107 is in and 108 is out. Expired wins over Warning, and Warning over Within.
  const TPlaceCase cases[] = {
      {"use-by yesterday", {.DS = 99}, 7, Expired, 99},
      {"use-by today has not passed", {.DS = 100}, 7, std::nullopt},
      {"best-before passed, use-by not yet", {.DS = 130, .DMT = 99}, 7, Expired, 99},
      {"the earlier of two passed dates", {.DS = 99, .DMT = 50}, 7, Expired, 50},
      {"expired comes before its warning", {.DS = 99, .EXDS = 95}, 7, Expired, 99},
      {"use-by today, warning days ago", {.DS = 100, .EXDS = 96}, 7, Warning, 96},
      {"warning reached today (the lead days before)", {.DS = 104, .EXDS = 100}, 7, Warning, 100},
      {"the earlier of two warnings", {.EXDS = 90, .EXDMT = 80}, 7, Warning, 80},
      {"warning tomorrow", {.DS = 105, .EXDS = 101}, 7, Within, 101},
      {"use-by in DAYS days", {.DS = 107}, 7, Within, 107},
      {"use-by in DAYS + 1 days", {.DS = 108}, 7, std::nullopt},
      {"the earliest date within DAYS", {.DS = 106, .DMT = 103, .EXDMT = 104}, 7, Within, 103},
      {"nothing is within 0 days", {.DS = 101}, 0, std::nullopt},
      {"every date NULL", {}, 7, std::nullopt},
  };
  // ASSERT_EQ ends the test before *c.Group would be read on a case whose presence is wrong.
  for (const TPlaceCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const std::optional<TExpiryPlace> place = PlaceDelivery(c.Dates, 100, c.WithinDays);
    ASSERT_EQ(place.has_value(), c.Group.has_value());
    if (!place) continue;
    EXPECT_EQ(place->Group, *c.Group);
    EXPECT_EQ(place->Day, c.Day);
  }
}

constexpr int32_t KReportDay = 41435;  // 10.6.2013

// A delivery around 10.6.2013 with the dates as texts ("" for NULL).
TReceiptRowTexts Delivery(const std::string& ean, const std::string& name, const std::string& ds,
                          const std::string& dmt, const std::string& exds, const std::string& exdmt) {
  // Every delivery shares supplier, subcategory and count. Its invoice is "F-" plus its EAN, so
  // the test can tell a delivery's own fields from a neighbour's.
  return {ean, name, ds, dmt, "1.6.2013", exds, exdmt, "Pekárna Říčany", "F-" + ean, "Pečivo", "12"};
}

class ExpiryReportTest : public ::testing::Test {
 protected:
  // Traced on 10.6 with 7 days ahead: Expired are 05 (DMT 1.6), then 02, 09 and 04 on 9.6. Warning
  // are 03 (EXDS 6.6), then 06 and 10 on 10.6. Within are 01 (EXDS 11.6) and 07 (DS 17.6). 08, 11
  // and 12 stay out.
  void SetUp() override {
    ASSERT_TRUE(CreateReceiptDatabase(FFile));
    InsertReceiptRows(FFile, KReceiptTableName,
                      {
                          Delivery("01", "Rohlík", "18.6.2013", "", "11.6.2013", ""),       // warning in a day
                          Delivery("02", "Cukr", "9.6.2013", "20.6.2013", "5.6.2013", ""),  // expired yesterday
                          Delivery("03", "Mléko", "10.6.2013", "", "6.6.2013", ""),         // use-by today
                          Delivery("04", "Chléb", "9.6.2013", "", "", ""),  // "ch" after "h" in Czech
                          Delivery("05", "Sýr", "", "1.6.2013", "", "10.5.2013"),  // best-before passed
                          Delivery("06", "Jogurt", "", "11.7.2013", "", "2013-06-10T10:30:00"),  // warning today
                          Delivery("07", "Tvaroh", "17.6.2013", "", "", ""),                   // in DAYS days
                          Delivery("08", "Máslo", "18.6.2013", "", "", ""),                    // in DAYS + 1
                          Delivery("09", "Cukr", "9.6.2013", "", "", ""),  // the same name and day as 02
                          Delivery("10", "Šunka", "14.6.2013", "", "10.6.2013", ""),  // the lead days before
                          Delivery("11", "Salám", "", "", "", ""),
                          Delivery("12", "Káva", "10.7.2013", "9.9.2013", "6.7.2013", "9.8.2013"),
                      });
  }

  // Group, EAN and days left of each delivery, in the report's order.
  static std::vector<std::tuple<TExpiryGroup, std::string, std::optional<int32_t>>> Listed(const TExpiryReport& report) {
    // A NULL EAN is listed as "<null>", so a missing code still compares.
    std::vector<std::tuple<TExpiryGroup, std::string, std::optional<int32_t>>> listed;
    for (const TExpiringDelivery& delivery : report.Deliveries)
      listed.emplace_back(delivery.Place.Group, delivery.EAN.value_or("<null>"), delivery.DaysLeft);
    return listed;
  }

  // The indexes are deleted in the file itself, so each later read in the same test sees the table
  // without them.
  void DropIndexes(std::initializer_list<const char*> names) {
    TKDBConnection connection(FFile, {.MultiUser = false});
    auto cursor = connection.OpenTable(KReceiptTableName);
    for (const char* name : names) cursor->DeleteIndex(name);
  }

  // FFolder is declared before FFile, so the folder exists when FFile is initialised from it.
  TTestFolder FFolder;
  std::string FFile = FFolder.File("zboží.dbpr");
};

TEST_F(ExpiryReportTest, DeliveriesComeInTheirGroupsByDateThenNameThenCode) {
  const TExpiryReport report = ReadExpiryReport(FFile, KReportDay, 7);
  using TListed = decltype(Listed(report));
  // Within a group the order is by Place.Day, then name, then EAN. 05 (day −9) comes before the
  // three on day −1. There Cukr 02 and 09 differ only in code, and Chléb comes last, since "ch"
  // sorts after "h". Days left counts to the earlier of DS and DMT, so Jogurt has 31 (DMT 11.7)
  // although its warning is today.
  EXPECT_EQ(Listed(report), (TListed{{Expired, "05", -9},
                                     {Expired, "02", -1},
                                     {Expired, "09", -1},
                                     {Expired, "04", -1},
                                     {Warning, "03", 0},
                                     {Warning, "06", 31},
                                     {Warning, "10", 4},
                                     {Within, "01", 8},
                                     {Within, "07", 7}}));
  EXPECT_EQ(report.Deliveries[0].Place.Day, KReportDay - 9) << "the earliest of the dates that passed";
  // Jogurt's EXDMT carries 10:30, yet it stands on the report day itself.
  EXPECT_EQ(report.Deliveries[5].Place.Day, KReportDay) << "a warning date counts by its day";
  // Rohlík stands on its warning date 11.6, while its days left (8) counts to DS 18.6.
  EXPECT_EQ(report.Deliveries[7].Place.Day, KReportDay + 1);
  const TExpiringDelivery& cukr = report.Deliveries[1];
  EXPECT_EQ(std::tie(*cukr.Name, *cukr.DS, *cukr.DMT, *cukr.Supplier, *cukr.Invoice, *cukr.Subcategory, *cukr.Pieces),
            std::make_tuple("Cukr", KReportDay - 1, KReportDay + 10, "Pekárna Říčany", "F-02", "Pečivo", "12"));

  // With no days ahead, only the Within group goes.
  EXPECT_EQ(Listed(ReadExpiryReport(FFile, KReportDay, 0)),
            (TListed{{Expired, "05", -9},
                     {Expired, "02", -1},
                     {Expired, "09", -1},
                     {Expired, "04", -1},
                     {Warning, "03", 0},
                     {Warning, "06", 31},
                     {Warning, "10", 4}}));
  // Sixty days earlier, the window ends on 18.4. The earliest date in the table is Sýr's EXDMT of
  // 10.5, so nothing is listed.
  EXPECT_TRUE(ReadExpiryReport(FFile, KReportDay - 60, 7).Deliveries.empty());
}

// Each date column is one range of its own index; a file made before the warning dates had
// indexes reads them in one scan, and gives the same report.
TEST_F(ExpiryReportTest, EachIndexedDateColumnIsReadAsARangeAndTheOthersInOneScan) {
  // The bound is the day after the window's last day: 10.6 plus 7 is 17.6, so each range reads
  // keys < '18.6.2013'.
  const TExpiryReport indexed = ReadExpiryReport(FFile, KReportDay, 7);
  ASSERT_EQ(indexed.SearchPlans.size(), 4u);
  const char* indexes[] = {"index ByDS: key (DS) < '18.6.2013'", "index ByDMT: key (DMT) < '18.6.2013'",
                           "index ByEXDS: key (EXDS) < '18.6.2013'", "index ByEXDMT: key (EXDMT) < '18.6.2013'"};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(indexed.SearchPlans[i].rfind(indexes[i], 0), 0u) << indexed.SearchPlans[i];

  // With both warning indexes gone, the two warning columns share one full scan as the third plan.
  DropIndexes({"ByEXDS", "ByEXDMT"});
  const TExpiryReport older = ReadExpiryReport(FFile, KReportDay, 7);
  ASSERT_EQ(older.SearchPlans.size(), 3u);
  EXPECT_EQ(older.SearchPlans[1].rfind("index ByDMT:", 0), 0u) << older.SearchPlans[1];
  EXPECT_EQ(older.SearchPlans[2], "full scan in physical order");
  // The listings are equal. So a delivery that several ranges match, like 02 by DS and by EXDS,
  // still shows only once.
  EXPECT_EQ(Listed(older), Listed(indexed));

  // With no date index left, there is one full scan in all, not one per column.
  DropIndexes({"ByDS", "ByDMT"});
  const TExpiryReport unindexed = ReadExpiryReport(FFile, KReportDay, 7);
  EXPECT_EQ(unindexed.SearchPlans, std::vector<std::string>{"full scan in physical order"});
  EXPECT_EQ(Listed(unindexed), Listed(indexed));
}

// The counts below the grid are the sizes of the report's groups, on days before, among and
// after the deliveries' dates, whether the date columns have indexes or not.
TEST_F(ExpiryReportTest, CountsAreTheSizesOfTheReportsGroups) {
  // The array is indexed by the group's integer value, in the order Expired, Warning, Within.
  auto groupSizes = [&](int32_t day, int32_t withinDays) {
    TExpiryCounts sizes;
    int64_t* const byGroup[] = {&sizes.Expired, &sizes.Warning, &sizes.Within};
    for (const TExpiringDelivery& delivery : ReadExpiryReport(FFile, day, withinDays).Deliveries)
      ++*byGroup[static_cast<int>(delivery.Place.Group)];
    return std::make_tuple(sizes.Expired, sizes.Warning, sizes.Within);
  };
  auto counted = [&](int32_t day, int32_t withinDays) {
    const TExpiryCounts counts = CountExpiring(FFile, day, withinDays);
    return std::make_tuple(counts.Expired, counts.Warning, counts.Within);
  };
  // These are the sizes of the three groups in the first test's listing: 4, 3 and 2.
  EXPECT_EQ(counted(KReportDay, 7), std::make_tuple(int64_t{4}, int64_t{3}, int64_t{2}));
  auto expectSizesOnEveryDay = [&](const char* indexes) {
    // The days of the deliveries' dates, and the days beside them.
    for (const int32_t offset : {-32, -31, -30, -10, -9, -8, -5, -4, -1, 0, 1, 2, 4, 7, 8, 10, 26, 30, 31, 60, 91, 92})
      for (const int32_t withinDays : {0, 7, 30})
        ASSERT_EQ(counted(KReportDay + offset, withinDays), groupSizes(KReportDay + offset, withinDays))
            << indexes << ", " << offset << " days, " << withinDays;
  };
  expectSizesOnEveryDay("every date indexed");
  // The drops change the file, so these three checks must run in this order: all indexed, then DS
  // and EXDMT only, then none.
  DropIndexes({"ByEXDS", "ByDMT"});
  expectSizesOnEveryDay("DS and EXDMT indexed");
  DropIndexes({"ByDS", "ByEXDMT"});
  expectSizesOnEveryDay("no date indexed");
}

TEST_F(ExpiryReportTest, WhatIsNoReceiptDatabaseIsRefused) {
  // An empty file is refused, and so is a database that has no receipt table.
  EXPECT_THROW(ReadExpiryReport(FFolder.WriteFile("prázdný.dbpr", ""), KReportDay, 0), EKDBException);
  const std::string catalog = FFolder.File("EAN.dbpr");
  ASSERT_TRUE(CreateCatalogDatabase(catalog));
  EXPECT_THROW(ReadExpiryReport(catalog, KReportDay, 0), EKDBException) << "no table příjem";
}

}  // namespace
