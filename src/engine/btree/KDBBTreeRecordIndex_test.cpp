/*
 * Checks that a unique and a non-unique record index stay in step with a row map the test keeps,
 * through inserts, updates and deletes. It reads every record number back to its row and every row
 * back to its number. The fixture's Insert asks the unique index first and writes to neither index
 * when it refuses, so the map and both indexes hold the same rows. Further tests cover the order
 * of equal keys, the codes raised by an emptied or dropped index, and navigation forward, backward
 * and past a deleted row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "KDBBTreeTestSupport.h"
#include "KDBRaised.h"
#include "engine/btree/KDBBTreeRecordIndex.h"

namespace {

constexpr int32_t Session = 0;

// Rows (N INTEGER, T STRING(13)) with a unique index on N and a non-unique one on T, on
// 256-byte pages so that a few hundred rows make several levels.
class KDBRecordIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FTable.AddField("N", aftInteger);
    FTable.AddField("T", aftString, 13);
    FTable.Layout();
    FUniqueDef = IndexOn({"N"});
    FUniqueDef.FUnique = true;
    FTextDef = IndexOn({"T"});
    FUnique.CreateIndex(Session, FUniqueDef);
    FText.CreateIndex(Session, FTextDef);
  }

  std::vector<uint8_t> Row(int32_t n, const std::string& text) const {
    std::vector<uint8_t> row = FTable.NewRow();
    FTable.Set(row, 0, n);
    FTable.SetText(row, 1, text);
    return row;
  }
  // Copies N out of the image at its field offset; memcpy reads it wherever it lies in the buffer.
  int32_t NOf(const std::vector<uint8_t>& row) const {
    int32_t n = 0;
    std::memcpy(&n, row.data() + FTable.FieldDefs.GetFieldDef(0)->FMemoryOffset, sizeof n);
    return n;
  }
  // Inserts the row under the record ID into the table and both indexes; false when the unique
  // index refuses it.
  bool Insert(TKDBPageItemID id, int32_t n, const std::string& text) {
    const std::vector<uint8_t> row = Row(n, text);
    if (!FUnique.CanInsertRecord(Session, row.data())) return false;
    EXPECT_TRUE(FText.CanInsertRecord(Session, row.data()));  // not unique: always
    FUnique.InsertRecord(Session, row.data(), id);
    FText.InsertRecord(Session, row.data(), id);
    FTable.Rows[{id.PageNo, id.PageItemNo}] = row;
    return true;
  }
  // Every row is found in both indexes, and record numbers agree both ways for every n.
  void ExpectIndexesHoldTheRows() {
    for (TKDBBTreeRecordIndex* index : {&FUnique, &FText}) {
      std::map<std::pair<int32_t, uint16_t>, int64_t> numbers;
      // Record numbers run from 1 to the row count, and each is read to its ID and back.
      for (int64_t recNo = 1; recNo <= static_cast<int64_t>(FTable.Rows.size()); ++recNo) {
        const TKDBPageItemID id = index->GetRecordIDByRecNo(Session, recNo);
        const auto row = FTable.Rows.find({id.PageNo, id.PageItemNo});
        ASSERT_NE(row, FTable.Rows.end()) << "record " << recNo;
        ASSERT_EQ(index->GetRecNoByRecordID(Session, id, row->second.data()), recNo);
        // Collecting the IDs shows that no row is reached twice, because the map must end as large
        // as the table.
        numbers[row->first] = recNo;
      }
      EXPECT_EQ(numbers.size(), FTable.Rows.size());
      // Asking for one past the last record number raises 20075.
      EXPECT_EQ(KDBRaisedBy([&] { index->GetRecordIDByRecNo(Session, int64_t(FTable.Rows.size()) + 1); }).Code, 20075);
    }
  }

  TBTreeTestDatabase FDatabase{256};
  TBTreeTestTable FTable;
  TKDBIndexDef FUniqueDef;
  TKDBIndexDef FTextDef;
  TKDBBTreeRecordIndex FUnique{FDatabase.PageManager(), FTable};
  TKDBBTreeRecordIndex FText{FDatabase.PageManager(), FTable};
};

TEST_F(KDBRecordIndexTest, FollowRandomInsertsUpdatesAndDeletes) {
  const char* words[] = {"chata", "hrad", "čaj", "cukr", "Čáp", "dům", "žluť", "zámek"};
  std::mt19937 random(3);
  for (int32_t step = 0; step < 1200; ++step) {
    // A choice of 0 to 5 inserts, 6 or 7 updates and 8 or 9 deletes; an empty table always
    // inserts.
    const uint32_t choice = random() % 10;
    const std::string text = words[random() % 8];
    const auto n = static_cast<int32_t>(random() % 500);
    if (FTable.Rows.empty() || choice < 6) {
      // The ID comes from the step, so no two inserts share one. An N already taken makes Insert
      // return false.
      Insert({static_cast<int32_t>(step / 7 + 3), static_cast<uint16_t>(step % 7)}, n, text);
      continue;
    }
    // Picks a random existing row.
    auto row = std::next(FTable.Rows.begin(), static_cast<long>(random() % FTable.Rows.size()));
    const TKDBPageItemID id{row->first.first, row->first.second};
    if (choice < 8) {
      const std::vector<uint8_t> changed = Row(n, text);
      // Only the unique index is asked, because the text index takes any key.
      if (!FUnique.CanUpdateRecord(Session, row->second.data(), changed.data())) continue;
      for (TKDBBTreeRecordIndex* index : {&FUnique, &FText}) {
        index->UpdateRecord(Session, row->second.data(), changed.data(), id, true);
        index->UpdateRecord(Session, row->second.data(), changed.data(), id, false);
      }
      row->second = changed;
    } else {
      FUnique.DeleteRecord(Session, row->second.data(), id);
      FText.DeleteRecord(Session, row->second.data(), id);
      FTable.Rows.erase(row);
    }
    // Inserts and refused updates leave the step through continue, so changes are applied only
    // when a step divisible by 300 updated or deleted a row.
    if (step % 300 == 0) FDatabase.PageManager().ApplyChanges(Session);
  }
  ASSERT_GT(FTable.Rows.size(), 150u);
  EXPECT_GE(WalkTree(FText.Tree(), Session).Depth, 2);
  ExpectIndexesHoldTheRows();
}

TEST_F(KDBRecordIndexTest, EqualKeysFollowRecordIDsAndAUniqueIndexRefusesThem) {
  // The three rows share one text, so the text index orders them by record ID, page first and then
  // item: {4, 1}, {4, 2}, {9, 0}.
  ASSERT_TRUE(Insert({9, 0}, 1, "čaj"));
  ASSERT_TRUE(Insert({4, 2}, 2, "čaj"));
  ASSERT_TRUE(Insert({4, 1}, 3, "čaj"));
  // The refused row reaches neither index, so the record numbers below count three rows.
  EXPECT_FALSE(Insert({5, 0}, 2, "jiný"));  // N = 2 again
  EXPECT_EQ(FText.GetRecordIDByRecNo(Session, 1), (TKDBPageItemID{4, 1}));
  EXPECT_EQ(FText.GetRecordIDByRecNo(Session, 2), (TKDBPageItemID{4, 2}));
  EXPECT_EQ(FText.GetRecordIDByRecNo(Session, 3), (TKDBPageItemID{9, 0}));

  // An update keeping the indexed columns leaves the entries alone; one onto a taken key is refused.
  const std::vector<uint8_t> row = FTable.Rows[{9, 0}];
  EXPECT_TRUE(FUnique.CanUpdateRecord(Session, row.data(), row.data()));
  EXPECT_FALSE(FUnique.CanUpdateRecord(Session, row.data(), Row(3, "čaj").data()));
  // A row the index lacks gives -1 from a lookup but raises 20027 from a delete.
  EXPECT_EQ(FText.GetRecNoByRecordID(Session, {7, 7}, Row(5, "čaj").data()), -1);
  EXPECT_EQ(KDBRaisedBy([&] { FText.DeleteRecord(Session, Row(5, "čaj").data(), {7, 7}); }),
            (TKDBRaised{20027, "Index error: cannot delete entry. Entry not found - Native error: 20027"}));
}

TEST_F(KDBRecordIndexTest, EmptyAndDroppedIndexes) {
  Insert({3, 0}, 1, "a");
  // An emptied index still exists but holds no rows, so asking for record number 1 raises 20074.
  FText.EmptyIndex(Session);
  EXPECT_EQ(KDBRaisedBy([&] { FText.GetRecordIDByRecNo(Session, 1); }).Code, 20074);
  FText.DropIndex(Session);
  // Once the index is dropped, each call raises its own code.
  const struct {
    std::function<void()> Call;
    int32_t Code;
  } refused[] = {
      {[&] { FText.DropIndex(Session); }, 20119},
      {[&] { FText.EmptyIndex(Session); }, 20120},
      {[&] { FText.CanInsertRecord(Session, Row(1, "a").data()); }, 20126},
      {[&] { FText.InsertRecord(Session, Row(1, "a").data(), {3, 0}); }, 20127},
      {[&] { FText.GetRecNoByRecordID(Session, {3, 0}, Row(1, "a").data()); }, 20124},
  };
  for (const auto& r : refused) EXPECT_EQ(KDBRaisedBy(r.Call).Code, r.Code);
}

TEST_F(KDBRecordIndexTest, MovesInKeyOrderAndPastARowThatHasGone) {
  // 37 shares no factor with 60, so (n * 37) % 60 visits every N from 0 to 59 exactly once, in the
  // order 0, 37, 14, 51 and so on.
  for (int32_t n = 0; n < 60; ++n) Insert({n / 7 + 3, static_cast<uint16_t>(n % 7)}, (n * 37) % 60, "t");
  // Forward and backward through the unique index give N in order.
  std::vector<uint8_t> row = FTable.NewRow();
  TKDBNavigationInfo nav;
  TKDBIndexPositionCache cache;
  nav.RecordBuffer = row.data();
  // FirstPosition or LastPosition starts the walk at the matching end, and each call fills row
  // until the result is no longer grrOK.
  const auto walk = [&](TKDBGetRecordMode mode) {
    std::vector<int32_t> seen;
    nav.GetRecordMode = mode;
    nav.FirstPosition = mode == grmNext;
    nav.LastPosition = mode == grmPrior;
    for (FUnique.GetRecordBuffer(Session, nav, 1, cache); nav.GetRecordResult == grrOK;
         FUnique.GetRecordBuffer(Session, nav, 1, cache)) {
      seen.push_back(NOf(row));
    }
    return seen;
  };
  std::vector<int32_t> ascending(60);
  for (int32_t n = 0; n < 60; ++n) ascending[size_t(n)] = n;
  EXPECT_EQ(walk(grmNext), ascending);
  // Running off the end reports EOF and leaves LastPosition set.
  EXPECT_EQ(nav.GetRecordResult, grrEOF);
  EXPECT_TRUE(nav.LastPosition);
  EXPECT_EQ(walk(grmPrior), std::vector<int32_t>(ascending.rbegin(), ascending.rend()));
  EXPECT_EQ(nav.GetRecordResult, grrBOF);

  // The row with N = 30 goes; a navigation still holding it finds nothing there, and its
  // closest neighbours by key are 31 and 29.
  const auto gone = std::find_if(FTable.Rows.begin(), FTable.Rows.end(), [&](const auto& r) { return NOf(r.second) == 30; });
  const TKDBPageItemID goneID{gone->first.first, gone->first.second};
  row = gone->second;
  FUnique.DeleteRecord(Session, row.data(), goneID);
  FText.DeleteRecord(Session, row.data(), goneID);
  FTable.Rows.erase(gone);
  // For each direction, a fresh navigation and cache hold only the gone row's ID and image. The
  // exact row is not found, and the closest row by key in that direction is returned instead.
  for (const auto& [mode, expected] : {std::pair{grmNext, 31}, std::pair{grmPrior, 29}}) {
    row = Row(30, "t");
    nav = {};
    nav.RecordBuffer = row.data();
    nav.RecordID = goneID;
    nav.GetRecordMode = mode;
    cache = {};
    FUnique.GetRecordBuffer(Session, nav, 2, cache);
    EXPECT_EQ(nav.GetRecordResult, grrError);
    FUnique.GetClosestRecordBuffer(Session, nav, 2, cache);
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    EXPECT_EQ(NOf(row), expected);
  }
  // Setting grmCurrent on the navigation left by the last closest lookup raises 20053.
  nav.GetRecordMode = grmCurrent;
  EXPECT_EQ(KDBRaisedBy([&] { FUnique.GetRecordBuffer(Session, nav, 2, cache); }).Code, 20053);
}

}  // namespace
