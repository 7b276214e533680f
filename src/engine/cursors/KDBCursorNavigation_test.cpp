// Cursors over a table in a real file: orders, positions, record numbers, ranges, key searches,
// filters and the table's administration.

#include <gtest/gtest.h>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBCursorTestSupport.h"
#include "KDBRaised.h"
#include "TestFolder.h"

namespace {

using TTexts = std::vector<std::string>;

// Each test gets a new folder and database file holding the same five Goods rows, so a test may
// change the table freely without affecting the others.
class KDBCursorNavigationTest : public ::testing::Test {
 protected:
  // Ids 1 to 5 follow the order of the names list, and the tests expect that insertion order as
  // the physical order, so pear comes first and kiwi last.
  void SetUp() override {
    // Index descriptions are "name:columns[:options]", as parsed by AddIndex; only ById carries
    // the unique option.
    FDatabase.CreateTable("Goods", {"Id:INTEGER", "Name:VARCHAR(20)", "DS:DATE"},
                          {"ByName:Name", "ById:Id:unique", "ByDS:DS"});
    auto cursor = FDatabase.Open("Goods");
    const TTexts names = {"pear", "apple", "plum", "fig", "kiwi"};
    // plum's date is empty, and the tests treat that row as the one with a NULL date, both in ByDS
    // order and in the date filters.
    const TTexts dates = {"01.02.2013", "15.02.2013", "", "28.02.2013", "01.03.2013"};
    for (size_t i = 0; i < names.size(); ++i)
      KDBInsertRow(*cursor, {{"Id", std::to_string(i + 1)}, {"Name", names[i]}, {"DS", dates[i]}});
  }

  // FFolder is declared before FDatabase, so it is built before the database uses its path and
  // destroyed after the database disconnects.
  TTestFolder FFolder;
  TCursorTestDatabase FDatabase{FFolder.File("goods.kdb")};
};

TEST_F(KDBCursorNavigationTest, MovesInPhysicalAndIndexOrderBothWays) {
  auto cursor = FDatabase.Open("Goods");
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"pear", "apple", "plum", "fig", "kiwi"}));
  cursor->SetIndexName("ByName");
  // ByName gives plain alphabetical order, and KDBColumnBackwards walks the same order in reverse.
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"apple", "fig", "kiwi", "pear", "plum"}));
  EXPECT_EQ(KDBColumnBackwards(*cursor, "Name"), (TTexts{"plum", "pear", "kiwi", "fig", "apple"}));
  cursor->SetIndexName("ByDS");
  // Dates sort as dates, not as text: "01.03.2013" (kiwi) comes after "28.02.2013" (fig), although
  // as text "01" is lower than "28".
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"plum", "pear", "apple", "fig", "kiwi"})) << "NULL sorts first";
  // The count of rows does not depend on the index that is set.
  EXPECT_EQ(cursor->GetRecordCount(), 5);
}

TEST_F(KDBCursorNavigationTest, RecordNumbersAndBookmarksInEveryOrderAndView) {
  auto cursor = FDatabase.Open("Goods");
  // Four combinations are tested: physical order or ByName, each without a filter or with Id 3
  // (plum) hidden.
  for (const std::string index : {"", "ByName"}) {
    for (const std::string filter : {"", "Id <> 3"}) {
      SCOPED_TRACE(index + " / " + filter);
      cursor->SetIndexName(index);
      // Filters are switched off explicitly in the unfiltered case so that the filter from the
      // previous pass does not carry over.
      if (filter.empty()) cursor->DeactivateFilters();
      else cursor->ActivateFilters(filter, false, true);
      const int64_t count = cursor->GetRecordCount();
      EXPECT_EQ(count, filter.empty() ? 5 : 4);
      // After InternalFirst the cursor sits before the first row (record number -1). Record
      // numbers are 1-based over the visible rows, so with the filter they run 1 to 4 with no gap
      // where plum is hidden.
      cursor->InternalFirst();
      EXPECT_EQ(cursor->GetRecNo(), -1);
      for (int64_t recNo = 1; cursor->GetRecordBuffer(grmNext) == grrOK; ++recNo) EXPECT_EQ(cursor->GetRecNo(), recNo);
      // Record 2 depends on the view: apple in physical order with or without the filter, and fig
      // in ByName order with or without it.
      cursor->SetRecNo(2);
      const std::string second = KDBFieldText(*cursor, "Name");
      const TKDBCursor::TPosition bookmark = cursor->SavePosition();
      // For example, 15 in a view of 5 rows lands on row 5.
      cursor->SetRecNo(count + 10);
      EXPECT_EQ(cursor->GetRecNo(), count) << "beyond the count means the last row";
      // The saved position brings the cursor back to the same row even after the jump to the end.
      cursor->RestorePosition(bookmark);
      ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
      EXPECT_EQ(KDBFieldText(*cursor, "Name"), second);
    }
  }
}

TEST_F(KDBCursorNavigationTest, RangesNarrowTheIndexOrder) {
  auto cursor = FDatabase.Open("Goods", "ByName");
  // KDBSetFieldText only writes into RecordBuffer, so each key buffer is swapped in, filled, and
  // swapped back; the row buffer is left as it was.
  std::vector<uint8_t> start = cursor->InternalInitKeyBuffer();
  cursor->RecordBuffer.swap(start);
  KDBSetFieldText(*cursor, "Name", "fig");
  cursor->RecordBuffer.swap(start);
  std::vector<uint8_t> end = cursor->InternalInitKeyBuffer();
  cursor->RecordBuffer.swap(end);
  KDBSetFieldText(*cursor, "Name", "pear");
  cursor->RecordBuffer.swap(end);
  // With these arguments the range from 'fig' to 'pear' keeps fig and kiwi: the start key is
  // included and the end key is not.
  cursor->ApplyRange(&start, &end, 1, 1, false, true);
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"fig", "kiwi"}));
  EXPECT_EQ(cursor->GetRecordCount(), 2);
  cursor->ResetRange();
  EXPECT_EQ(cursor->GetRecordCount(), 5);
}

TEST_F(KDBCursorNavigationTest, FindKeyAndLocateKeepThePositionWhenNothingIsFound) {
  auto cursor = FDatabase.Open("Goods");
  // FindKey needs an index order and raises while the cursor is in physical order.
  EXPECT_EQ(KDBRaisedBy([&] { cursor->FindKey(scEqual); }).Code, 20258);
  cursor->SetIndexName("ByName");
  auto findKey = [&](const std::string& key, TKDBSearchCondition condition) {
    std::vector<uint8_t>& keyBuffer = cursor->InternalInitKeyBuffer();
    std::vector<uint8_t> row = cursor->RecordBuffer;
    cursor->RecordBuffer = keyBuffer;
    KDBSetFieldText(*cursor, "Name", key);
    keyBuffer = cursor->RecordBuffer;
    cursor->RecordBuffer = row;
    cursor->FKeyFieldCount = 1;
    if (!cursor->FindKey(condition)) return std::string("<none>");
    EXPECT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
    return KDBFieldText(*cursor, "Name");
  };
  EXPECT_EQ(findKey("kiwi", scEqual), "kiwi");
  // In ByName order (apple, fig, kiwi, pear, plum), the first name at or above "g" is kiwi.
  EXPECT_EQ(findKey("g", scGreaterEqual), "kiwi");
  EXPECT_EQ(findKey("g", scLower), "apple") << "the first row in index order that is lower";
  EXPECT_EQ(findKey("zzz", scGreaterEqual), "<none>");
  // The search for "zzz" failed, so the cursor is still on apple, where the scLower search left
  // it.
  EXPECT_EQ(KDBFieldText(*cursor, "Name"), "apple") << "a failed search keeps the row";

  TVariant value(std::string("PLUM"));
  // A case-sensitive search for "PLUM" finds nothing and leaves the cursor in place; with the
  // third argument true the case is ignored and Id 3 is found.
  EXPECT_FALSE(cursor->Locate("Name", value, false, false));
  EXPECT_EQ(KDBFieldText(*cursor, "Name"), "apple");
  EXPECT_TRUE(cursor->Locate("Name", value, true, false));
  EXPECT_EQ(KDBFieldText(*cursor, "Id"), "3");
  EXPECT_TRUE(cursor->Locate("Name", TVariant(std::string("ki")), false, true)) << "a prefix";
  EXPECT_EQ(KDBFieldText(*cursor, "Id"), "5");
}

TEST_F(KDBCursorNavigationTest, FiltersDecideTheViewAndItsCounts) {
  auto cursor = FDatabase.Open("Goods");
  // A filter that matches no row gives a count of 0, and the first move from the start already
  // hits EOF.
  cursor->ActivateFilters("Name = 'nothing'", false, true);
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  cursor->InternalFirst();
  EXPECT_EQ(cursor->GetRecordBuffer(grmNext), grrEOF);
  // The dates compare as dates, so kiwi (01.03) is outside the range.
  cursor->ActivateFilters("DS >= '01.02.2013' AND DS <= '28.02.2013'", false, true);
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"pear", "apple", "fig"})) << "the NULL date is hidden";
  // The count is pear, apple and fig plus plum's NULL date: 3 + 1 = 4.
  cursor->ActivateFilters("DS <= '28.02.2013'", false, true);
  EXPECT_EQ(cursor->GetRecordCount(), 4) << "NULL sorts before every date";

  auto other = FDatabase.Open("Goods");
  // The new row's date, 02.02.2013, passes the active filter, and this cursor's count picks it up
  // without the filter being activated again: 4 + 1 = 5.
  KDBInsertRow(*other, {{"Id", "6"}, {"Name", "date"}, {"DS", "02.02.2013"}});
  EXPECT_EQ(cursor->GetRecordCount(), 5) << "the bitmap is out of date after another cursor's insert";

  // An unterminated string and a blank filter both raise.
  EXPECT_THROW(cursor->ActivateFilters("Name = 'x", false, true), EKDBException);
  EXPECT_THROW(cursor->ActivateFilters("   ", false, true), EKDBException);
  cursor->DeactivateFilters();
  EXPECT_EQ(cursor->GetRecordCount(), 6);
}

// A failed ActivateFilters also drops the filter that was active before it, not only the new one.
TEST_F(KDBCursorNavigationTest, ARejectedFilterLeavesTheCursorUnfiltered) {
  auto cursor = FDatabase.Open("Goods");
  cursor->ActivateFilters("DS >= '15.02.2013'", false, true);
  // Rows dated 15.02.2013 or later are apple, fig and kiwi. The walk ends on kiwi, which the
  // checks below rely on.
  ASSERT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"apple", "fig", "kiwi"}));
  EXPECT_THROW(cursor->ActivateFilters("Name = 'x", false, true), EKDBException);
  EXPECT_FALSE(cursor->IsFilterApplied());
  EXPECT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK) << "the cursor stays on its row";
  EXPECT_EQ(KDBFieldText(*cursor, "Name"), "kiwi");
  EXPECT_EQ(cursor->GetRecordCount(), 5);
  EXPECT_EQ(KDBColumnBackwards(*cursor, "Name"), (TTexts{"kiwi", "fig", "plum", "apple", "pear"}));
}

TEST_F(KDBCursorNavigationTest, DistinctShowsOneRowOfEachKeyAndAProjectionRenamesFields) {
  auto cursor = FDatabase.Open("Goods");
  // The duplicate fig and apple rows bring the table to seven rows, which still hold only five
  // distinct names.
  KDBInsertRow(*cursor, {{"Id", "6"}, {"Name", "fig"}});
  KDBInsertRow(*cursor, {{"Id", "7"}, {"Name", "apple"}});
  cursor->ApplyDistinct({"Name"}, {""}, {""});
  // The distinct view comes out sorted by Name even though no index order is set.
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"apple", "fig", "kiwi", "pear", "plum"}));
  EXPECT_EQ(cursor->GetRecordCount(), 5);
  EXPECT_EQ(KDBColumnBackwards(*cursor, "Name"), (TTexts{"plum", "pear", "kiwi", "fig", "apple"}));

  // The Id field gets the alias "Name", which is already taken by the first visible field.
  cursor->ApplyProjection({"Name", "Id"}, {"", "Name"});
  ASSERT_EQ(cursor->FVisibleFieldDefs.GetCount(), 2);
  EXPECT_EQ(cursor->FVisibleFieldDefs.GetFieldDef(1)->FName, "Name_1") << "an alias already in use gets a number";
  // Field number 0 is Id, the first field of the table.
  EXPECT_EQ(cursor->FVisibleFieldDefs.GetFieldDef(1)->FFieldNoReference, 0) << "it shows the Id field";
  // An unknown field and an alias list shorter than the field list raise different codes.
  EXPECT_EQ(KDBRaisedBy([&] { cursor->ApplyProjection({"Nope"}, {""}); }).Code, 10323);
  EXPECT_EQ(KDBRaisedBy([&] { cursor->ApplyProjection({"Id"}, {}); }).Code, 10321);
}

TEST_F(KDBCursorNavigationTest, TheTableIsRenamedEmptiedAndDeletedWithTheErrorsOfEach) {
  // This cursor is never opened; setting TableName is enough for the table operations below.
  TKDBLocalCursor cursor(FDatabase.Session);
  cursor.TableName = "Goods";
  EXPECT_EQ(KDBRaisedBy([&] { cursor.RenameTable("Goods"); }).Code, 30452);
  // A change of case alone is accepted, and the table list then shows the new spelling.
  cursor.RenameTable("GOODS");
  EXPECT_EQ(FDatabase.Session.GetTablesList(), TTexts{"GOODS"});
  FDatabase.CreateTable("Other", {"A:INTEGER"});
  // "other" clashes with the existing "Other" regardless of case, and this raises a code of its
  // own.
  EXPECT_EQ(KDBRaisedBy([&] { cursor.RenameTable("other"); }).Code, 30451);
  cursor.EmptyTable();
  // The table renamed to GOODS still opens as "Goods", so names are looked up without regard to
  // case.
  EXPECT_EQ(FDatabase.Open("Goods")->GetRecordCount(), 0);
  cursor.DeleteTable();
  EXPECT_EQ(FDatabase.Session.GetTablesList(), TTexts{"Other"});
  // Once the table is gone, delete, empty and rename each raise their own code.
  EXPECT_EQ(KDBRaisedBy([&] { cursor.DeleteTable(); }).Code, 20132);
  EXPECT_EQ(KDBRaisedBy([&] { cursor.EmptyTable(); }).Code, 20133);
  EXPECT_EQ(KDBRaisedBy([&] { cursor.RenameTable("X"); }).Code, 20134);
}

}  // namespace
