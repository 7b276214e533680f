/*
 * Drives a record page index and a BLOB page index through adds, deletes, lookups, page walks and
 * refusals. The record index is checked after each phase against a std::map of page number to row
 * count. Pages are small and a fixed random seed is used, so the trees grow past one leaf and each
 * run is the same.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "KDBBTreeTestSupport.h"
#include "KDBRaised.h"
#include "engine/btree/KDBBTreeBlobPageIndex.h"
#include "engine/btree/KDBBTreeRecordPageIndex.h"

namespace {

constexpr int32_t Session = 0;

// Record page indexes on 256-byte pages, so that a few hundred pages fill several leaves.
class KDBRecordPageIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A page holding 40 rows counts as full: the random test skips it, and the search for room
    // passes over it.
    FIndex.FMaxRecordsOnPage = 40;
    FIndex.CreateIndex(Session);
  }

  // Lists the page with Count rows in the index and the model.
  void Add(int32_t pageNo, int32_t count) {
    FIndex.AddRecord(Session, pageNo, count);
    FModel[pageNo] += count;
  }
  int64_t ModelRows() const {
    int64_t rows = 0;
    for (const auto& [page, count] : FModel) rows += count;
    return rows;
  }
  // Every record number to its page and place and back, and the page walks, against the model.
  void ExpectSameAsModel() {
    // Record numbers run through the pages in page-number order. For example, with model {3: 2, 5:
    // 1}, records 0 and 1 are places 0 and 1 on page 3, and record 2 is place 0 on page 5.
    int32_t recNo = 0;
    for (const auto& [page, count] : FModel) {
      for (int32_t onPage = 0; onPage < count; ++onPage, ++recNo) {
        int32_t foundPage = -1;
        int32_t foundOnPage = -1;
        FIndex.GetRecordByRecNo(Session, foundPage, foundOnPage, recNo);
        ASSERT_EQ(foundPage, page) << "record " << recNo;
        ASSERT_EQ(foundOnPage, onPage) << "record " << recNo;
        int32_t back = -1;
        FIndex.GetRecNoByRecord(Session, page, back, onPage);
        ASSERT_EQ(back, recNo);
      }
    }
    // Compares the index's total row count with the model's; a mismatch raises 20292, as the
    // refusal test shows.
    FIndex.Validate(Session, ModelRows());
    std::vector<int32_t> forward;
    int32_t pageNo = -1;
    for (bool more = FIndex.GetFirstRecordPage(Session, pageNo); more;
         more = FIndex.GetNextRecordPage(Session, pageNo, pageNo))
      forward.push_back(pageNo);
    std::vector<int32_t> backward;
    // Each page found walking backwards goes to the front, so both walks can be compared with the
    // same ascending list.
    for (bool more = FIndex.GetLastRecordPage(Session, pageNo); more;
         more = FIndex.GetPriorRecordPage(Session, pageNo, pageNo))
      backward.insert(backward.begin(), pageNo);
    std::vector<int32_t> expected;
    for (const auto& [page, count] : FModel) expected.push_back(page);
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    // Neighbours of any page number, listed or not.
    for (int32_t probe : {0, expected.front(), expected.back(), expected.back() + 1, expected[expected.size() / 2] + 1}) {
      // "After" means strictly greater, which is what upper_bound gives.
      const auto above = FModel.upper_bound(probe);
      int32_t found = -1;
      ASSERT_EQ(FIndex.GetRecordPageAfter(Session, probe, found), above != FModel.end()) << probe;
      if (above != FModel.end()) {
        EXPECT_EQ(found, above->first);
      }
      // "Before" means strictly smaller: the entry just in front of lower_bound. For example, with
      // pages {5, 6} and probe 6, the page before is 5 and there is no page after.
      const auto below = FModel.lower_bound(probe);
      ASSERT_EQ(FIndex.GetRecordPageBefore(Session, probe, found), below != FModel.begin()) << probe;
      if (below != FModel.begin()) {
        EXPECT_EQ(found, std::prev(below)->first);
      }
    }
  }

  TBTreeTestDatabase FDatabase{256};
  TKDBBTreeRecordPageIndex FIndex{FDatabase.PageManager()};
  // Page number to row count, ordered like the index's pages and record numbers.
  std::map<int32_t, int32_t> FModel;
};

TEST_F(KDBRecordPageIndexTest, FollowsRandomRowsAddedAndDeletedAcrossSeveralLeaves) {
  // A fixed seed makes every run take the same steps.
  std::mt19937 random(7);
  for (int32_t step = 0; step < 3000; ++step) {
    const int32_t pageNo = 3 + static_cast<int32_t>(random() % 400);
    const auto listed = FModel.find(pageNo);
    // An unlisted page always gets a row. A listed page gains or loses one row with equal chance.
    if (listed == FModel.end() || random() % 2 == 0) {
      // A full page is skipped, since adding to it would raise 20106.
      if (listed != FModel.end() && listed->second == FIndex.FMaxRecordsOnPage) continue;
      Add(pageNo, 1);
    } else {
      // With -1 the model drops one row, and drops the page when its count reaches 0.
      FIndex.DeleteRecord(Session, pageNo, -1);
      if (--listed->second == 0) FModel.erase(listed);
    }
    // Commits the session's changes now and then, so the checks also cover pages written by a
    // commit.
    if (step % 500 == 0) FDatabase.PageManager().ApplyChanges(Session);
  }
  ASSERT_GT(FModel.size(), 150u);  // more pages than one leaf holds
  ExpectSameAsModel();
  // With 0 the model drops the whole page, whatever its count.
  FIndex.DeleteRecord(Session, FModel.begin()->first, 0);  // a page emptied at once leaves the list
  FModel.erase(FModel.begin());
  ExpectSameAsModel();
}

TEST_F(KDBRecordPageIndexTest, ANewRowGoesToTheLastOrFirstLeafOnly) {
  // 200 full pages, so no page has room.
  for (int32_t pageNo = 10; pageNo < 210; ++pageNo) Add(pageNo, FIndex.FMaxRecordsOnPage);
  int32_t pageNo = -1;
  EXPECT_FALSE(FIndex.FindPageForNewRecord(Session, pageNo));

  // Page 100 now has room, but the leaves between the first and the last are not searched.
  FIndex.DeleteRecord(Session, 100, -1);  // a page in the middle leaves: not looked at
  EXPECT_FALSE(FIndex.FindPageForNewRecord(Session, pageNo));
  FIndex.DeleteRecord(Session, 11, -1);  // on the first leaf
  // Page 11 sits on the first leaf, which is searched because the last leaf has no room.
  ASSERT_TRUE(FIndex.FindPageForNewRecord(Session, pageNo));
  EXPECT_EQ(pageNo, 11);
  FIndex.DeleteRecord(Session, 205, -1);  // the last leaf is looked at first
  FIndex.DeleteRecord(Session, 207, -1);
  // The last leaf is searched from its last entry backwards and before the first leaf, so 207 wins
  // over 205 and over 11.
  ASSERT_TRUE(FIndex.FindPageForNewRecord(Session, pageNo));
  EXPECT_EQ(pageNo, 207);
}

// 43 rows in all: page 5 is full with 40 and page 6 holds 3.
TEST_F(KDBRecordPageIndexTest, RefusesWhatTheListCannotHold) {
  Add(5, 40);
  Add(6, 3);
  const struct {
    std::function<void()> Call;
    TKDBRaised Raised;
  } cases[] = {
      {[&] { FIndex.AddRecord(Session, 5, 1); },
       {20106, "Cannot add data item to page. Page is full - Native error: 20106"}},
      {[&] { FIndex.DeleteRecord(Session, 7, -1); }, {20111, "Invalid page number - Native error: 20111"}},
      {[&] { int32_t p; FIndex.GetNextRecordPage(Session, 7, p); }, {20104, "Invalid page number - Native error: 20104"}},
      {[&] { int32_t p; FIndex.GetPriorRecordPage(Session, 7, p); }, {20105, "Invalid page number - Native error: 20105"}},
      {[&] { int32_t p, q; FIndex.GetRecordByRecNo(Session, p, q, 43); },
       {20113, "Cannot set RecNo greater than RecordCount - Native error: 20113"}},
      {[&] { int32_t r; FIndex.GetRecNoByRecord(Session, 7, r, 0); }, {20114, "Invalid page number - Native error: 20114"}},
      {[&] { FIndex.Validate(Session, 44); },
       {20292, "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=43, "
               "MostUpdated.RecordCount=44 - Native error: 20292"}},
  };
  for (const auto& c : cases) EXPECT_EQ(KDBRaisedBy(c.Call), c.Raised);
  ExpectSameAsModel();  // nothing changed by the refusals
}

// Emptying keeps the root, so the list is still usable with 0 rows. Dropping sets the root to -1,
// after which adds and a second drop are refused.
TEST_F(KDBRecordPageIndexTest, EmptyingKeepsTheListAndDroppingEndsIt) {
  Add(5, 2);
  FIndex.EmptyIndex(Session);
  FModel.clear();
  FIndex.Validate(Session, 0);
  int32_t pageNo = -1;
  EXPECT_FALSE(FIndex.GetFirstRecordPage(Session, pageNo));
  FIndex.DropIndex(Session);
  EXPECT_EQ(FIndex.RootPageNo(), -1);
  EXPECT_EQ(KDBRaisedBy([&] { FIndex.AddRecord(Session, 5, 1); }).Code, 20116);
  EXPECT_EQ(KDBRaisedBy([&] { FIndex.DropIndex(Session); }).Code, 20110);
}

// Page 3 comes first and holds record 0, so place 2 on page 8 is record 1 + 2 = 3.
TEST_F(KDBRecordPageIndexTest, ReopenedByItsRootPageAfterACommit) {
  Add(8, 4);
  Add(3, 1);
  FDatabase.PageManager().ApplyChanges(Session);
  TKDBBTreeRecordPageIndex reopened(FDatabase.PageManager());
  reopened.OpenIndex(FIndex.RootPageNo());
  reopened.Validate(Session, 5);
  int32_t recNo = -1;
  reopened.GetRecNoByRecord(Session, 8, recNo, 2);
  EXPECT_EQ(recNo, 3);
}

TEST(KDBBlobPageIndex, CountsTheBytesUsedPerPage) {
  TBTreeTestDatabase database(256);
  TKDBBTreeBlobPageIndex index(database.PageManager(), 200);
  index.CreateIndex(Session);
  // Two BLOBs of 120 and 50 bytes on page 9 give 170 bytes used. An unlisted page reports -1.
  index.AddBlob(Session, 120, 9);
  index.AddBlob(Session, 50, 9);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 9), 170);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 10), -1);

  int32_t pageNo = -1;
  // 27 more bytes still fit on page 9, but 28 do not, both for the search and for a direct add.
  EXPECT_TRUE(index.FindPageForNewBlob(Session, 27, pageNo));  // 170 + 27 < 198
  EXPECT_EQ(pageNo, 9);
  EXPECT_FALSE(index.FindPageForNewBlob(Session, 28, pageNo));
  EXPECT_EQ(KDBRaisedBy([&] { index.AddBlob(Session, 28, 9); }).Code, 20106);

  index.DeleteBlob(Session, 120, 9);
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 9), 50);
  // Removing the last 50 bytes brings the counter to 0, so the page drops out of the list and a
  // further delete raises 20111.
  index.DeleteBlob(Session, 50, 9);  // empty: the page leaves the list
  EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 9), -1);
  EXPECT_EQ(KDBRaisedBy([&] { index.DeleteBlob(Session, 1, 9); }).Code, 20111);
}

}  // namespace
