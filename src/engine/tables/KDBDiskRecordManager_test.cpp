/*
 * Checks the disk record manager against a plain map model keyed by (page, slot), on a test
 * database of 512-byte pages. Each test inserts, updates or deletes rows through the manager and
 * makes the same change in the model. ExpectSameAsModel then compares the forward and backward
 * walks, every record number in both directions and the record page index count with the model.
 * Commit applies the session's page changes, so pages freed by deletes can be reused and a second
 * manager can open the committed index.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KDBRaised.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/tables/KDBDiskRecordManager.h"

namespace {

// Every call uses one session and one table ID, so a second manager built with TableID sees the
// same record pages.
constexpr int32_t Session = 0;
constexpr int32_t TableID = 41;

using TRecordKey = std::pair<int32_t, uint16_t>;
// std::pair orders by page and then by slot, so walking the map gives the physical order that the
// manager walks in and counts record numbers by.
TRecordKey KeyOf(TKDBPageItemID id) { return {id.PageNo, id.PageItemNo}; }

// Rows of (N INTEGER, S STRING(20)) on 512-byte pages: 18 rows a page.
class KDBDiskRecordManagerTest : public ::testing::Test {
 protected:
  // Offsets must be recalculated before Init reads the two buffer sizes; creating and committing
  // the page index means every test starts from an empty, applied table.
  void SetUp() override {
    FFields.AddFieldDef("N", aftInteger);
    FFields.AddFieldDef("S", aftString, 20);
    FFields.RecalcFieldOffsets();
    FManager.Init(FFields.GetMemoryRecordBufferSize(), FFields.GetDiskRecordBufferSize());
    FManager.CreateRecordPageIndex(Session);
    Commit();
  }
  void Commit() { FDatabase.PageManager().ApplyChanges(Session); }

  // N is set to n and the text is built from n, so a row read back can be told apart by N alone.
  std::vector<uint8_t> Row(int32_t n) const {
    std::vector<uint8_t> row(static_cast<size_t>(FFields.GetMemoryRecordBufferSize()));
    InitMemRecordBuffer(FFields, row.data());
    SetFieldData(FFields, 0, &n, row.data());
    char text[64] = {};  // the framework's buffer of the field
    std::snprintf(text, sizeof text, "řádek %d", n);
    SetFieldData(FFields, 1, text, row.data());
    return row;
  }
  int32_t NOf(const std::vector<uint8_t>& row) const {
    int32_t n = 0;
    GetFieldData(FFields, 0, &n, row.data());
    return n;
  }
  // The manager picks the slot and the model records whatever slot it chose; the test never picks
  // slots itself.
  TKDBPageItemID Insert(int32_t n) {
    TKDBPageItemID id;
    EXPECT_TRUE(FManager.AddRecord(Session, Row(n).data(), id));
    FModel[KeyOf(id)] = n;
    return id;
  }
  void Delete(TKDBPageItemID id) {
    EXPECT_TRUE(FManager.DeleteRecord(Session, id));
    FModel.erase(KeyOf(id));
  }
  // A move from the navigation record; answers the row's N, nothing when no row came.
  std::optional<int32_t> Move(TKDBNavigationInfo& nav, TKDBGetRecordMode mode) {
    // The row buffer lives only for this call, so RecordBuffer is cleared before returning and nav
    // is not left pointing at freed memory.
    std::vector<uint8_t> row(static_cast<size_t>(FFields.GetMemoryRecordBufferSize()));
    nav.RecordBuffer = row.data();
    nav.GetRecordMode = mode;
    FManager.GetRecordBuffer(Session, nav);
    nav.RecordBuffer = nullptr;
    // Any result other than grrOK (EOF, BOF, error) ends a walk.
    if (nav.GetRecordResult != grrOK) return std::nullopt;
    return NOf(row);
  }
  // This counts the distinct pages that hold model rows; a page whose last row is deleted drops
  // out of the count.
  int32_t RecordPageCount() {
    std::set<int32_t> pages;
    for (const auto& [key, n] : FModel) pages.insert(key.first);
    return static_cast<int32_t>(pages.size());
  }
  // Both walks, every record number and the page index against the model.
  void ExpectSameAsModel() {
    // ASSERT stops the whole check when the counts differ.
    ASSERT_EQ(FManager.FRecordCount, static_cast<int64_t>(FModel.size()));
    std::vector<int32_t> expected;
    for (const auto& [key, n] : FModel) expected.push_back(n);
    std::vector<int32_t> forward;
    TKDBNavigationInfo nav;
    // With FirstPosition set, the first grmNext returns the first row; each later call moves on
    // from the RecordID that nav holds.
    nav.FirstPosition = true;
    for (auto n = Move(nav, grmNext); n; n = Move(nav, grmNext)) forward.push_back(*n);
    EXPECT_EQ(nav.GetRecordResult, grrEOF);
    EXPECT_EQ(forward, expected);
    std::vector<int32_t> backward;
    // The reset makes the backward walk start from LastPosition and not from the row where the
    // forward walk stopped; inserting each row at the front puts it back in ascending order.
    nav = {};
    nav.LastPosition = true;
    for (auto n = Move(nav, grmPrior); n; n = Move(nav, grmPrior)) backward.insert(backward.begin(), *n);
    EXPECT_EQ(nav.GetRecordResult, FModel.empty() ? grrEOF : grrBOF);  // no rows: the end either way
    EXPECT_EQ(backward, expected);
    // Record numbers start at 1 and count rows in model order: the third key of the map must be
    // record 3 in both directions.
    int64_t recNo = 1;
    for (const auto& [key, n] : FModel) {
      const TKDBPageItemID id{key.first, key.second};
      ASSERT_EQ(FManager.SetRecNo(Session, recNo), id) << recNo;
      ASSERT_EQ(FManager.GetRecNo(Session, id), recNo);
      ++recNo;
    }
    // This raises unless the page index counts FRecordCount rows.
    FManager.ValidateRecordPageIndex(Session);
  }

  TBTreeTestDatabase FDatabase{512};
  TKDBFieldDefs FFields;
  TKDBDiskRecordManager FManager{FDatabase.PageManager(), FFields, TableID};
  std::map<TRecordKey, int32_t> FModel;
};

TEST_F(KDBDiskRecordManagerTest, FollowsRandomInsertsUpdatesAndDeletes) {
  // The fixed seed makes a failure repeat. Choices 0–5 insert, 6–7 update to N = -step and 8–9
  // delete a random model row, so 1500 steps leave about 1500 × (0.6 − 0.2) = 600 rows, well above
  // the 200 checked below.
  std::mt19937 random(11);
  for (int32_t step = 0; step < 1500; ++step) {
    const uint32_t choice = random() % 10;
    if (FModel.empty() || choice < 6) {
      Insert(step);
    } else {
      auto row = std::next(FModel.begin(), static_cast<long>(random() % FModel.size()));
      const TKDBPageItemID id{row->first.first, row->first.second};
      if (choice < 8) {
        ASSERT_TRUE(FManager.UpdateRecord(Session, Row(-step).data(), id));
        row->second = -step;
      } else {
        Delete(id);
      }
    }
    // Commits at steps 0, 200, …, 1400, so freed pages are applied partway through and later
    // inserts can reuse them.
    if (step % 200 == 0) Commit();
  }
  ASSERT_GT(FModel.size(), 200u);
  ExpectSameAsModel();
  Commit();

  // The same file, seen through a second manager that opens the committed index.
  TKDBDiskRecordManager reopened(FDatabase.PageManager(), FFields, TableID);
  reopened.Init(FFields.GetMemoryRecordBufferSize(), FFields.GetDiskRecordBufferSize());
  reopened.OpenRecordPageIndex(FManager.RecordPageIndexRoot());
  std::vector<uint8_t> mostUpdated;
  int32_t offset = 0;
  // The row count comes to the second manager only through this save and load; without it,
  // ValidateRecordPageIndex would compare the index with a count of 0.
  FManager.SaveMostUpdated(mostUpdated, offset);
  offset = 0;
  reopened.LoadMostUpdated(mostUpdated, offset);
  EXPECT_EQ(reopened.FTableState, FManager.FTableState);
  reopened.ValidateRecordPageIndex(Session);
  EXPECT_EQ(reopened.SetRecNo(Session, 1), (TKDBPageItemID{FModel.begin()->first.first, FModel.begin()->first.second}));
}

TEST_F(KDBDiskRecordManagerTest, APageGoesWithItsLastRowAndMovesStepOverIt) {
  // With 18 rows a page, 54 rows fill three pages. Rows 18–35 must all lie on the middle page,
  // which the first and last of them confirm, and deleting all of them empties that page.
  const int32_t perPage = FManager.MaxRecordsOnPage();
  std::vector<TKDBPageItemID> ids;
  for (int32_t n = 0; n < 3 * perPage; ++n) ids.push_back(Insert(n));
  Commit();
  const int32_t middlePage = ids[size_t(perPage)].PageNo;
  ASSERT_EQ(ids[size_t(2 * perPage - 1)].PageNo, middlePage);
  for (int32_t i = perPage; i < 2 * perPage; ++i) Delete(ids[size_t(i)]);
  ExpectSameAsModel();

  // A navigation standing on a row of the page that went steps to the neighbouring pages.
  TKDBNavigationInfo nav;
  // The row under nav is gone: grmNext gives the first row of the next page (36), grmPrior gives
  // the last row of the previous page (17), and grmCurrent gives an error.
  nav.RecordID = ids[size_t(perPage + 3)];
  EXPECT_EQ(Move(nav, grmNext), 2 * perPage);
  nav.RecordID = ids[size_t(perPage + 3)];
  EXPECT_EQ(Move(nav, grmPrior), perPage - 1);
  nav.RecordID = ids[size_t(perPage + 3)];
  EXPECT_EQ(Move(nav, grmCurrent), std::nullopt);
  EXPECT_EQ(nav.GetRecordResult, grrError);
  EXPECT_FALSE(FManager.UpdateRecord(Session, Row(1).data(), ids[size_t(perPage)]));
  EXPECT_FALSE(FManager.DeleteRecord(Session, ids[size_t(perPage)]));

  // The freed page is given back: refilling the table does not grow the file.
  Commit();
  // The 18 new rows must land in the freed page, so the file keeps its page count.
  const int32_t pages = FDatabase.PageManager().GetPageCount();
  for (int32_t n = 0; n < perPage; ++n) Insert(1000 + n);
  Commit();
  EXPECT_EQ(FDatabase.PageManager().GetPageCount(), pages);
  ExpectSameAsModel();
}

// Pages listed on any leaf of the record page index take new rows before the table grows: here
// rows leave pages in the middle of a table whose page index has many leaves.
TEST_F(KDBDiskRecordManagerTest, NewRowsFillPagesWithRoomInTheMiddleOfTheTable) {
  const int32_t perPage = FManager.MaxRecordsOnPage();
  // 300 pages of 18 rows each. Pages 100–199 keep slot 0 and lose 17 rows each, so freed = 100 ×
  // 17 = 1700, and inserting 1700 rows must leave 300 record pages.
  constexpr int32_t KPages = 300;
  std::vector<TKDBPageItemID> ids;
  for (int32_t n = 0; n < KPages * perPage; ++n) ids.push_back(Insert(n));
  Commit();
  const int32_t recordPages = RecordPageCount();
  ASSERT_EQ(recordPages, KPages);
  int32_t freed = 0;  // all rows but one of each page in the middle third
  for (int32_t page = KPages / 3; page < 2 * KPages / 3; ++page)
    for (int32_t slot = 1; slot < perPage; ++slot, ++freed) Delete(ids[size_t(page * perPage + slot)]);
  Commit();
  for (int32_t n = 0; n < freed; ++n) Insert(100000 + n);
  Commit();
  EXPECT_EQ(RecordPageCount(), recordPages);
  ExpectSameAsModel();
}

TEST_F(KDBDiskRecordManagerTest, AnEmptyTableEndsEveryMove) {
  // Start at first with Next, at last with Prior, with no position and Current, and at first with
  // Current; on an empty table each of these must end in grrEOF.
  for (const auto& [first, last, mode] :
       {std::tuple{true, false, grmNext}, {false, true, grmPrior}, {false, false, grmCurrent}, {true, false, grmCurrent}}) {
    TKDBNavigationInfo nav;
    nav.FirstPosition = first;
    nav.LastPosition = last;
    EXPECT_EQ(Move(nav, mode), std::nullopt);
    EXPECT_EQ(nav.GetRecordResult, grrEOF);
  }
  Insert(1);
  // Emptying a one-row table must reset the table state to 0 as well as drop the row.
  FManager.Empty(Session);
  FModel.clear();
  EXPECT_EQ(FManager.FTableState, 0);
  ExpectSameAsModel();
  EXPECT_EQ(FManager.PhysicalRecNoLimit(Session), 1);
}

TEST_F(KDBDiskRecordManagerTest, PhysicalRecordNumbersGiveBackTheRecordID) {
  const TKDBPageItemID id = Insert(5);
  // The physical number is PageNo × 18 + slot; a row at page 7, slot 0 gives 126, which must map
  // back to the same ID, and the limit is then (7 + 1) × 18 = 144.
  EXPECT_EQ(FManager.PhysicalRecNoToRecordID(FManager.RecordIDToPhysicalRecNo(id)), id);
  EXPECT_EQ(FManager.PhysicalRecNoLimit(Session), int64_t(id.PageNo + 1) * FManager.MaxRecordsOnPage());
}

}  // namespace
