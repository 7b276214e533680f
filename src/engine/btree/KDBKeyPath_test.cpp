/*
 * Checks TKDBKeyPath on paths built by AddItem: adding items and taking them off, comparison and
 * its two errors, the fraction and bitmap-number mappings, and the 32-level limit.
 */
#include "engine/btree/KDBKeyPath.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

namespace {

// Built through AddItem, so Count and ItemNo both equal the number of items.
TKDBKeyPath PathOf(std::initializer_list<TKDBKeyPathItem> items) {
  TKDBKeyPath path;
  for (const TKDBKeyPathItem& item : items) path.AddItem(item.PageNo, item.EntryNo, item.EntryCount);
  return path;
}

TEST(KDBKeyPath, ItemsAreAddedAndRemovedAtTheEnd) {
  TKDBKeyPath path = PathOf({{7, 1, 3}, {9, 0, 4}});
  EXPECT_EQ(path.Count, 2);
  EXPECT_EQ(path.ItemNo, 2);
  EXPECT_TRUE(path.PageExists(9));
  EXPECT_FALSE(path.PageExists(8));
  // ItemNo drops from 2 to 1, the index of the last level.
  path.DecLevel();
  EXPECT_EQ(path.GetCurrentPageNo(), 9);
  path.SetCurrentPageNo(10);
  EXPECT_TRUE(path.PageExists(10));
  // Removes the level that now holds page 10.
  path.DeleteLastItem();
  EXPECT_EQ(path.Count, 1);
  EXPECT_FALSE(path.PageExists(10));
  path.Clear();
  EXPECT_EQ(path.Count, 0);
  EXPECT_EQ(path.GetCurrentPageNo(), -1);
}

TEST(KDBKeyPath, ComparesByTheFirstDifferingLevelOfTheSamePages) {
  const TKDBKeyPath a = PathOf({{7, 1, 3}, {9, 2, 4}});
  EXPECT_EQ(a.Compare(PathOf({{7, 1, 3}, {9, 3, 4}})), -1);
  EXPECT_EQ(a.Compare(PathOf({{7, 0, 3}, {9, 3, 4}})), 1);
  EXPECT_EQ(a.Compare(PathOf({{7, 1, 3}, {9, 2, 4}})), 0);
  // Pages below the first differing level may differ.
  EXPECT_EQ(a.Compare(PathOf({{7, 2, 3}, {11, 0, 4}})), -1);  // another leaf further right
  // A depth mismatch raises 20051.
  EXPECT_EQ(KDBRaisedBy([&] { a.Compare(PathOf({{7, 1, 3}})); }), (TKDBRaised{20051, "Invalid index key path - Native error: 20051"}));
  // Level 0 is equal, but level 1 has another page, which raises 20052.
  EXPECT_EQ(KDBRaisedBy([&] { a.Compare(PathOf({{7, 1, 3}, {8, 2, 4}})); }), (TKDBRaised{20052, "Invalid index key path - Native error: 20052"}));
}

TEST(KDBKeyPath, ApproximatePositionReadsTheEntriesAsAFraction) {
  EXPECT_DOUBLE_EQ(PathOf({{1, 0, 4}, {2, 0, 10}}).GetApproxRecNoInPercents(), 0.0);
  // 2 of 4, then 5 of 10 within that quarter: 0.5 + 0.125.
  EXPECT_DOUBLE_EQ(PathOf({{1, 2, 4}, {2, 5, 10}}).GetApproxRecNoInPercents(), 2.0 / 4 + 5.0 / 40);
}

TEST(KDBKeyPath, BitmapNumbersRoundTrip) {
  const TKDBKeyPath path = PathOf({{1, 2, 4}, {2, 0, 10}, {3, 9, 10}});
  const int64_t recNo = path.GetBitmapRecNoByIndexPosition(10);
  // Base 11 with digits 3, 1 and 10 (each EntryNo + 1) gives 384.
  EXPECT_EQ(recNo, 3 * 121 + 1 * 11 + 10);
  TKDBKeyPath back;
  back.FillItemsByBitmapRecNo(recNo, 10);
  ASSERT_EQ(back.Count, 3);
  for (int32_t level = 0; level < 3; ++level)
    EXPECT_EQ(back.Items[level].EntryNo, path.Items[level].EntryNo) << "level " << level;
}

TEST(KDBKeyPath, RefusesMoreLevelsThanATreeMayHave) {
  TKDBKeyPath path;
  for (int32_t level = 0; level < KDBMaxKeyPathLevels; ++level) path.AddItem(level, 0, 1);
  // The 33rd level is refused with 20253.
  EXPECT_EQ(KDBRaisedBy([&] { path.AddItem(99, 0, 1); }), (TKDBRaised{20253, "Index error: tree is deeper than 32 levels - Native error: 20253"}));
}

}  // namespace
