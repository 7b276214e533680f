// Searches over a table: the plan chosen for a filter, and a differential test in which index
// walks must select exactly the rows that testing every row selects.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/cursors/KDBCursorTestSupport.h"
#include "TestFolder.h"

namespace {

using TTexts = std::vector<std::string>;

// Field descriptions follow the "Name:TYPE(size)" form that AddField parses.
const std::vector<std::string> KFields = {"Id:INTEGER", "Name:VARCHAR(12)", "Code:VARCHAR(8)", "DS:DATE", "N:INTEGER"};
// ByCodeN is a compound key (Code, then N); ByNameCI and ByDSDesc carry the ci and desc options.
const std::vector<std::string> KIndexes = {"ById:Id:unique", "ByName:Name", "ByNameCI:Name:ci", "ByDS:DS",
                                           "ByDSDesc:DS:desc", "ByCodeN:Code;N"};

class KDBCursorSearchTest : public ::testing::Test {
 protected:
  TTestFolder FFolder;
  TCursorTestDatabase FDatabase{FFolder.File("search.kdb")};
};

TEST_F(KDBCursorSearchTest, ThePlanFollowsTheKeyConditionsOfTheFilter) {
  FDatabase.CreateTable("T", KFields, KIndexes);
  auto cursor = FDatabase.Open("T");
  // Row i has N = i % 10, Code 'a' when i is odd, and day 1 + i % 28 of February.
  for (int i = 1; i <= 400; ++i)
    KDBInsertRow(*cursor, {{"Id", std::to_string(i)}, {"N", std::to_string(i % 10)}, {"Code", i % 2 ? "a" : "b"},
                           {"DS", std::to_string(1 + i % 28) + ".02.2013"}});
  struct TCase {
    std::string Filter;
    std::string PlanStart;  // the beginning of the plan's description
    int64_t Count;
  };
  // Worked counts: N has no index, and N = 3 holds for i = 3, 13, …, 393, giving 40 rows. Day 1 is
  // i % 28 = 0 (14 rows) and day 2 is i % 28 = 1 (15 rows), giving 29. Every i with N = 3 is odd,
  // so Code 'a' with N = 3 is also 40. The ById case shows that a range with equal ends becomes an
  // equality key, and the plan writes dates without leading zeros.
  const std::vector<TCase> cases = {
      {"Id = 5 AND Id = 6", "no row can match", 0},
      {"N >= 3 AND N <= 3", "full scan", 40},
      {"Id >= 3 AND Id <= 3", "index ById: key (Id) = '3'", 1},
      {"Id = 17", "index ById: key (Id) = '17'", 1},
      {"DS >= '01.02.2013' AND DS <= '02.02.2013'", "index ByDS: key (DS) >= '1.2.2013' and key (DS) <= '2.2.2013'", 29},
      {"Code = 'a' AND N = 3", "index ByCodeN: key (Code, N) = 'a', '3'", 40},
      {"Id <> 5", "full scan", 399},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    cursor->ActivateFilters(c.Filter, false, true);
    EXPECT_EQ(cursor->GetRecordCount(), c.Count);
    // Only the start of the plan is compared; the whole plan is printed when the check fails.
    EXPECT_EQ(cursor->LastSearchPlan().substr(0, c.PlanStart.size()), c.PlanStart) << cursor->LastSearchPlan();
  }
}

TEST_F(KDBCursorSearchTest, InPhysicalOrderAnIndexedFilterStillGivesTheNextHigherRecord) {
  FDatabase.CreateTable("T", KFields, KIndexes);
  auto cursor = FDatabase.Open("T");
  // The Ids are inserted out of order, so physical order differs from Id order.
  for (const int id : {50, 10, 40, 20, 30}) KDBInsertRow(*cursor, {{"Id", std::to_string(id)}, {"N", "1"}});
  cursor->ActivateFilters("Id >= 20 AND Id <= 40", false, true);
  // The filter walks ById (Ids 20 to 40) but returns rows in physical order: 40, 20, 30.
  EXPECT_EQ(KDBColumn(*cursor, "Id"), (TTexts{"40", "20", "30"}));
  EXPECT_EQ(KDBColumnBackwards(*cursor, "Id"), (TTexts{"30", "20", "40"}));
}

// A walk in physical order of the rows one key selects through its index goes on from each row's
// entry in the run of equal keys: the pages it asks for grow with the rows, not with their square.
TEST_F(KDBCursorSearchTest, AWalkOfEqualKeysInPhysicalOrderAsksForPagesInProportionToItsRows) {
  FDatabase.CreateTable("T", KFields, KIndexes);
  auto cursor = FDatabase.Open("T");
  constexpr int KRows = 2000;
  constexpr int KSelected = KRows / 10;
  // Every tenth row (i % 10 == 0) is named "desátý", so 200 of the 2000 rows are selected.
  for (int i = 1; i <= KRows; ++i) KDBInsertRow(*cursor, {{"Id", std::to_string(i)}, {"Name", i % 10 ? "jiný" : "desátý"}});
  cursor->ActivateFilters("Name = 'desátý'", false, true);
  const TKDBPageManager& pages = FDatabase.Session.DatabaseData().Files().PageManager();
  // Page requests are counted only around the walk, not around the filter's activation.
  const int64_t before = pages.PageRequests();
  const TTexts ids = KDBColumn(*cursor, "Id");
  const int64_t requests = pages.PageRequests() - before;
  ASSERT_EQ(ids.size(), size_t{KSelected});
  // The rows were inserted in Id order, so physical order is also ascending Id, from 10 up to
  // 2000.
  EXPECT_EQ(ids.front(), "10");
  EXPECT_EQ(ids.back(), std::to_string(KRows));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  }));
  EXPECT_EQ(cursor->LastSearchPlan().substr(0, 14), "index ByName: ") << cursor->LastSearchPlan();
  // A few pages a row (the index path, the row, the next entry), against hundreds when every move
  // walked the run from its start.
  EXPECT_LT(requests, 20 * KSelected) << requests << " pages asked for";
}

// The rows of a filter an index serves whole are marked from the index alone, without reading a
// row; a filter with a test the index cannot make reads the rows it walks. Unions and differences
// of such sets count the rows of several filters.
TEST_F(KDBCursorSearchTest, TheRowsOfAFilterAnIndexServesWholeAreMarkedWithoutReadingThem) {
  FDatabase.CreateTable("T", KFields, KIndexes);
  auto cursor = FDatabase.Open("T");
  constexpr int KRows = 2000;
  for (int i = 1; i <= KRows; ++i)
    KDBInsertRow(*cursor, {{"Id", std::to_string(i)}, {"N", std::to_string(i % 10)}, {"DS", std::to_string(1 + i % 28) + ".02.2013"}});
  const TKDBPageManager& pages = FDatabase.Session.DatabaseData().Files().PageManager();
  // The filter is activated with its third argument false, and page requests are counted only
  // around RowsInView. The bitmap's bit count must equal the cursor's count, and the filter is
  // switched off again so the next call starts from a clean cursor.
  auto rowsOf = [&](const std::string& filter, int64_t& requests) {
    cursor->ActivateFilters(filter, false, false);
    const int64_t before = pages.PageRequests();
    TKDBBitsArray rows = cursor->RowsInView();
    requests = pages.PageRequests() - before;
    EXPECT_EQ(rows.NonZeroBitCount(), cursor->GetRecordCount()) << filter;
    cursor->DeactivateFilters();
    return rows;
  };
  int64_t indexOnly = 0, withRowTest = 0, ids = 0;
  TKDBBitsArray early = rowsOf("DS >= '01.02.2013' AND DS < '08.02.2013'", indexOnly);
  // The first week is i % 28 in 0 to 6, which is 7 rows in every 28. That gives 71 × 7 = 497 for
  // rows 1 to 1988, plus 6 more among rows 1989 to 2000: 503.
  EXPECT_EQ(early.NonZeroBitCount(), 503);
  const TKDBBitsArray earlyThrees = rowsOf("DS >= '01.02.2013' AND DS < '08.02.2013' AND N = 3", withRowTest);
  // N = 3 makes i odd, so i % 28 must be 1, 3 or 5. That is 3 rows in every 140 (42 up to row
  // 1960), plus rows 1963 and 1993: 44.
  EXPECT_EQ(earlyThrees.NonZeroBitCount(), 44);
  // A walk asks for its leaf page at each entry (cached); reading a row asks for one more page.
  EXPECT_LT(indexOnly, 503 + 50) << "the index's pages only";
  EXPECT_GE(withRowTest - indexOnly, 503) << "a row read for each row of the range";
  const TKDBBitsArray firstHundred = rowsOf("Id <= 100", ids);
  early.Subtract(earlyThrees);
  EXPECT_EQ(early.NonZeroBitCount(), 503 - 44);
  early.Unite(firstHundred);
  // Rows 1 to 100 add 100 − (27 − 2) = 75 new rows to the 459 already present, giving 534.
  EXPECT_EQ(early.NonZeroBitCount(), 503 - 44 + 100 - 27 + 2) << "27 of rows 1-100 in the first week, 2 of them N = 3";
  cursor->SetIndexName("ById");
  // RowsInView raises once an index order is set on the cursor.
  EXPECT_THROW(cursor->RowsInView(), EKDBException);
}

TEST_F(KDBCursorSearchTest, DistinctHoldsWhenTheFilterWalksAnIndexOnAnotherField) {
  FDatabase.CreateTable("T", {"A:INTEGER", "D:INTEGER"}, {"ByD:D"});
  auto cursor = FDatabase.Open("T");
  // A = i % 3 and D = i, so the filter D >= 290 selects rows 290 to 299, whose A values cover 0, 1
  // and 2.
  for (int i = 0; i < 300; ++i) KDBInsertRow(*cursor, {{"A", std::to_string(i % 3)}, {"D", std::to_string(i)}});
  cursor->ApplyDistinct({"A"}, {""}, {""});
  cursor->ActivateFilters("D >= 290", false, true);
  cursor->InternalFirst();
  ASSERT_EQ(cursor->GetRecordBuffer(grmNext), grrOK);
  EXPECT_EQ(cursor->LastSearchPlan().substr(0, 9), "index ByD") << cursor->LastSearchPlan();
  EXPECT_EQ(KDBColumn(*cursor, "A"), (TTexts{"0", "1", "2"}));
  EXPECT_EQ(KDBColumnBackwards(*cursor, "A"), (TTexts{"2", "1", "0"}));
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  // The walk after GetRecordCount must still show each A value once.
  EXPECT_EQ(KDBColumn(*cursor, "A"), (TTexts{"0", "1", "2"})) << "after the count, through its bitmap";
}

// ---- the differential test ---------------------------------------------------------------------

class TRandomRows {
 public:
  // The generator is seeded, so the same seed gives the same rows and filters on every run.
  explicit TRandomRows(uint32_t seed) : FRandom(seed) {}

  // Through Maybe, every field except Id comes out empty in about one row in ten. Names get an
  // optional suffix that varies case and adds an accented letter.
  std::map<std::string, std::string> Row(int id) {
    return {{"Id", std::to_string(id)},
            {"Name", Maybe(Pick(KNames) + Pick({"", "a", "B", "č"}))},
            {"Code", Maybe(Pick({"a", "b", "c", "Ab"}))},
            {"DS", Maybe(Date())},
            {"N", Maybe(std::to_string(Number(0, 20)))}};
  }
  // One atom is followed by 0 to 2 more, each joined with AND two times in three and with OR
  // otherwise.
  std::string Filter() {
    const std::string name = "'" + Pick(KNames) + "'";
    const std::string date = "'" + Date() + "'";
    const std::string n = std::to_string(Number(0, 20));
    const std::vector<std::string> atoms = {
        "Name = " + name, "Name >= " + name, "Name < " + name, "Name = 'Ž*'", "Name LIKE 'k%'",
        "UPPER(Name) = 'KOČKA'", "DS >= " + date, "DS <= " + date, "DS = " + date, "DS > " + date,
        "DS BETWEEN " + date + " AND '31.12.2013'", "DS IS NULL", "DS IS NOT NULL", "N = " + n, "N > " + n,
        "N IN (1, 2, " + n + ")", "Code = 'a'", "Code = 'a' AND N = " + n, "Code IS NULL", "Name IS NOT NULL",
        "Name = 'kočka123456789'", "NOT (N = " + n + ")"};
    std::string filter = Pick(atoms);
    for (int more = Number(0, 2); more > 0; --more) filter += Pick({" AND ", " AND ", " OR "}) + Pick(atoms);
    return filter;
  }
  // Both bounds are included, so Number(0, 20) can return 20.
  int Number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(FRandom); }

 private:
  inline static const std::vector<std::string> KNames = {"kočka", "Kočka", "pes", "Žába", "řepa", "Šíp", "ovce", "kůň"};
  // The list must not be empty: for an empty list the range would be 0 to −1.
  std::string Pick(const std::vector<std::string>& items) {
    return items[static_cast<size_t>(Number(0, static_cast<int>(items.size()) - 1))];
  }
  std::string Maybe(const std::string& value) { return Number(0, 9) == 0 ? "" : value; }
  // Days run only from 1 to 28, so every generated date exists in every month.
  std::string Date() { return std::to_string(Number(1, 28)) + "." + std::to_string(Number(1, 12)) + ".2013"; }
  std::mt19937 FRandom;
};

// A multiset compares the selected rows regardless of their order, while still counting
// duplicates.
std::multiset<std::string> SelectedIds(TKDBLocalCursor& cursor) {
  const TTexts ids = KDBColumn(cursor, "Id");
  return {ids.begin(), ids.end()};
}

TEST_F(KDBCursorSearchTest, IndexWalksSelectTheRowsThatTestingEveryRowSelects) {
  FDatabase.CreateTable("Indexed", KFields, KIndexes);
  FDatabase.CreateTable("Plain", KFields);
  // A fixed seed makes any failing filter repeatable; SCOPED_TRACE prints the failing filter.
  TRandomRows random(20131);
  {
    auto indexed = FDatabase.Open("Indexed");
    auto plain = FDatabase.Open("Plain");
    // The 5000 inserts, identical in both tables, run in one transaction that is committed before
    // the checks.
    FDatabase.Session.StartTransaction();
    for (int id = 1; id <= 2500; ++id) {
      const auto row = random.Row(id);
      KDBInsertRow(*indexed, row);
      KDBInsertRow(*plain, row);
    }
    FDatabase.Session.Commit(false);
  }
  // The Plain table has no indexes, so its filter tests every row; its result is the reference for
  // the indexed cursors.
  auto plain = FDatabase.Open("Plain");
  std::vector<std::unique_ptr<TKDBLocalCursor>> orders;
  // The Indexed table is checked in physical order, in ByName order and in descending date order.
  for (const std::string index : {"", "ByName", "ByDSDesc"}) orders.push_back(FDatabase.Open("Indexed", index));
  for (int i = 0; i < 60; ++i) {
    const std::string filter = random.Filter();
    // Case-insensitive matching is chosen one time in four, and the third filter argument is true
    // one time in two.
    const bool caseInsensitive = random.Number(0, 3) == 0;
    const bool partialKey = random.Number(0, 1) == 0;
    SCOPED_TRACE(filter + (caseInsensitive ? " [ci]" : "") + (partialKey ? " [partial]" : ""));
    plain->ActivateFilters(filter, caseInsensitive, partialKey);
    const auto expected = SelectedIds(*plain);
    for (auto& cursor : orders) {
      cursor->ActivateFilters(filter, caseInsensitive, partialKey);
      EXPECT_EQ(SelectedIds(*cursor), expected) << cursor->FIndexName << ": " << cursor->LastSearchPlan();
      EXPECT_EQ(cursor->GetRecordCount(), static_cast<int64_t>(expected.size())) << cursor->FIndexName;
    }
  }
}

}  // namespace
