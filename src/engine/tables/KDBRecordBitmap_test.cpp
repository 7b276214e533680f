#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "engine/tables/KDBRecordBitmap.h"

namespace {

// Ten rows a page, as a record manager numbers them.
class TTenPerPage : public TKDBPhysicalOrder {
 public:
  int64_t RecordIDToPhysicalRecNo(TKDBPageItemID id) const override { return int64_t(id.PageNo) * 10 + id.PageItemNo; }
  TKDBPageItemID PhysicalRecNoToRecordID(int64_t recNo) const override {
    return {static_cast<int32_t>(recNo / 10), static_cast<uint16_t>(recNo % 10)};
  }
  int32_t CurrentTableState() const override { return State; }
  int32_t State = 4;
};

TEST(KDBRecordBitmap, VisibleRowsAreNumberedAndFoundInPhysicalOrder) {
  TTenPerPage table;
  TKDBRecordBitmap bitmap(&table);
  EXPECT_TRUE(bitmap.GetOutdated());
  bitmap.FTableState = 4;
  EXPECT_FALSE(bitmap.GetOutdated());

  for (const TKDBPageItemID id : {TKDBPageItemID{3, 2}, {1, 7}, {3, 9}, {2, 0}}) bitmap.ShowRecord(id);
  bitmap.HideRecord({2, 0});
  EXPECT_EQ(bitmap.GetSize(), 40);  // grown to reach page 3, slot 9
  EXPECT_EQ(bitmap.GetRecordCount(), 3);
  EXPECT_FALSE(bitmap.IsRecordVisible({2, 0}));
  EXPECT_FALSE(bitmap.IsRecordVisible({8, 0}));  // beyond the bitmap
  EXPECT_EQ(bitmap.GetRecNoByRecordID({8, 0}), -1);
  EXPECT_EQ(bitmap.GetRecNoByRecordID({3, 2}), 2);
  EXPECT_EQ(bitmap.GetRecordIDByRecNo(3), (TKDBPageItemID{3, 9}));

  TKDBPageItemID found;
  ASSERT_TRUE(bitmap.FindRecord(true, true, {}, found));
  EXPECT_EQ(found, (TKDBPageItemID{1, 7}));
  ASSERT_TRUE(bitmap.FindRecord(false, true, found, found));
  EXPECT_EQ(found, (TKDBPageItemID{3, 2}));
  ASSERT_TRUE(bitmap.FindRecord(true, false, {}, found));
  EXPECT_EQ(found, (TKDBPageItemID{3, 9}));
  EXPECT_FALSE(bitmap.FindRecord(false, false, TKDBPageItemID{1, 7}, found));

  bitmap.FIndexBased = true;  // positions move with every change: showing a row drops the bitmap
  bitmap.FActive = true;
  bitmap.ShowRecord({0, 1});
  EXPECT_FALSE(bitmap.FActive);
  EXPECT_EQ(bitmap.GetSize(), 0);

  EXPECT_EQ(KDBRaisedBy([] { TKDBRecordBitmap none(nullptr); }),
            (TKDBRaised{10425, "Nil pointer occured - Native error: 10425"}));
}

}  // namespace
