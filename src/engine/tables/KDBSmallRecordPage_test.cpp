/*
 * Checks how many slots fit beside their bitmap, then exercises one record page added fresh to a
 * test database for each fixture test. The fixture tests fill, free and walk the page's slots and
 * read the slot bitmap straight from the page data. Each row is RecordSize copies of one byte, so
 * a slot's contents show which row wrote it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KDBRaised.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/tables/KDBSmallRecordPage.h"

namespace {

// The session under which the fixture adds its pages.
constexpr int32_t Session = 0;

TEST(KDBSmallRecordPage, SlotsPerPageLeaveRoomForTheirBitmap) {
  // Each expected count is the largest that fits, so one slot more breaks the limit: for 4072/1,
  // 3619 slots need 453 + 3619 = 4072 bytes, past the 4071 usable; for 16/1, 14 slots need 2 + 14
  // = 16.
  const struct {
    int32_t PageDataSize, RecordSize, Slots;
  } cases[] = {
      {4072, 100, 40},  // 5 bitmap bytes + 4000
      {4072, 1, 3618},  // 453 + 3618 bytes, one kept back
      {100, 98, 1},     // the largest row that fits: D - 1 - 1/8 rounded down
      {16, 1, 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KDBMaxRecordsOnPage(c.PageDataSize, c.RecordSize), c.Slots) << c.PageDataSize << "/" << c.RecordSize;
    const int32_t bitmap = (c.Slots + 7) / 8;
    // This checks only against the full data size, a weaker bound than the one that keeps a byte
    // back.
    EXPECT_LE(bitmap + c.Slots * c.RecordSize, c.PageDataSize);
  }
  // A 99-byte row and its one-byte bitmap need 100 bytes, but only 99 are usable.
  EXPECT_EQ(KDBRaisedBy([] { KDBMaxRecordsOnPage(100, 99); }),
            (TKDBRaised{20174, "Cannot create table. Record is too large to fit in current database page. Please "
                               "increase page size of database file or decrease record size - Native error: 20174"}));
}

class KDBSmallRecordPageTest : public ::testing::Test {
 protected:
  static constexpr int32_t RecordSize = 10;

  TKDBPageGuard NewPage() { return TKDBPageGuard::Add(FDatabase.PageManager(), Session, ptTableRecord); }
  static std::vector<uint8_t> Image(uint8_t fill) { return std::vector<uint8_t>(RecordSize, fill); }
  // When the slot holds no row, the test fails and the zeros the buffer started with come back.
  std::vector<uint8_t> Read(const TKDBSmallRecordPage& page, TKDBPageItemID id) {
    std::vector<uint8_t> image(RecordSize, 0);
    EXPECT_TRUE(page.GetRecordBuffer(id, image.data()));
    return image;
  }

  TBTreeTestDatabase FDatabase{256};
};

TEST_F(KDBSmallRecordPageTest, RowsTakeTheLowestFreeSlotAndComeBackByteForByte) {
  TKDBPageGuard guard = NewPage();
  const int32_t slots = KDBMaxRecordsOnPage(guard->GetPageDataSize(), RecordSize);
  TKDBSmallRecordPage page(guard.Page(), slots, RecordSize);
  // Row i is filled with i + 1, so slot 5 still holds sixes at the end.
  for (int32_t i = 0; i < slots; ++i) EXPECT_EQ(page.AddRecord(Image(uint8_t(i + 1)).data()).PageItemNo, i);
  EXPECT_EQ(KDBRaisedBy([&] { page.AddRecord(Image(0).data()); }),
            (TKDBRaised{20141, "Cannot add record to page. Page is full - Native error: 20141"}));

  const int32_t pageNo = guard->PageNo();
  EXPECT_TRUE(page.DeleteRecord({pageNo, 3}));
  EXPECT_TRUE(page.DeleteRecord({pageNo, 9}));
  // A freed slot cannot be freed again, updated or read.
  EXPECT_FALSE(page.DeleteRecord({pageNo, 9}));
  EXPECT_FALSE(page.UpdateRecord(Image(7).data(), {pageNo, 9}));
  std::vector<uint8_t> none(RecordSize, 0);
  EXPECT_FALSE(page.GetRecordBuffer({pageNo, 9}, none.data()));
  EXPECT_FALSE(page.GetRecordBuffer({pageNo + 1, 4}, none.data()));  // another page's record ID
  EXPECT_EQ(page.GetRecordCount(), slots - 2);
  // Bit i is bit i mod 8 of byte i div 8: slots 3 and 9 are bit 3 of byte 0 and bit 1 of byte 1.
  EXPECT_EQ(guard->GetPageData()[0], 0xF7);
  EXPECT_EQ(guard->GetPageData()[1], 0xFD);

  // Slot 3 is the lowest free slot, so it takes the new row ahead of slot 9.
  EXPECT_EQ(page.AddRecord(Image(0xAA).data()), (TKDBPageItemID{pageNo, 3}));
  EXPECT_TRUE(page.UpdateRecord(Image(0xBB).data(), {pageNo, 4}));
  EXPECT_EQ(Read(page, {pageNo, 3}), Image(0xAA));
  EXPECT_EQ(Read(page, {pageNo, 4}), Image(0xBB));
  EXPECT_EQ(Read(page, {pageNo, 5}), Image(6));
  EXPECT_TRUE(guard->IsDirty());
}

TEST_F(KDBSmallRecordPageTest, RowNumbersOnThePageCountTheUsedSlots) {
  TKDBPageGuard guard = NewPage();
  TKDBSmallRecordPage page(guard.Page(), 20, RecordSize);
  for (int32_t i = 0; i < 12; ++i) page.AddRecord(Image(uint8_t(i)).data());
  const int32_t pageNo = guard->PageNo();
  // Slots 1-4 and 7-10 are left: eight rows, the first in slot 1 and the last in slot 10.
  for (uint16_t slot : {0, 5, 6, 11}) page.DeleteRecord({pageNo, slot});

  std::vector<uint16_t> forward;
  TKDBPageItemID id = page.GetFirstRecordID();
  // A do-while loop, because the first ID already names a row.
  do forward.push_back(id.PageItemNo);
  while (page.GetNextRecordID(id));
  EXPECT_EQ(forward, (std::vector<uint16_t>{1, 2, 3, 4, 7, 8, 9, 10}));
  std::vector<uint16_t> backward;
  id = page.GetLastRecordID();
  // Each ID is inserted at the front, so the backward walk yields the same list as the forward
  // one.
  do backward.insert(backward.begin(), id.PageItemNo);
  while (page.GetPriorRecordID(id));
  EXPECT_EQ(backward, forward);

  for (int32_t recNo = 0; recNo < page.GetRecordCount(); ++recNo) {
    const TKDBPageItemID found = page.GetRecordID(recNo);
    // For example, row number 4 is slot 7, because slots 5 and 6 were freed.
    EXPECT_EQ(found.PageItemNo, forward[size_t(recNo)]);
    EXPECT_EQ(page.GetRecNoOnPage(found), recNo);
  }
  // The eight rows are numbered 0 to 7.
  EXPECT_EQ(KDBRaisedBy([&] { page.GetRecordID(8); }).Code, 20146);
}

TEST_F(KDBSmallRecordPageTest, AnEmptyPageHasNoFirstOrLastRow) {
  TKDBPageGuard guard = NewPage();
  TKDBSmallRecordPage page(guard.Page(), 20, RecordSize);
  EXPECT_EQ(KDBRaisedBy([&] { page.GetFirstRecordID(); }),
            (TKDBRaised{20143, "Record not found. PageNo=" + std::to_string(guard->PageNo()) +
                                   ", PageRecordCount=0 - Native error: 20143"}));
  EXPECT_EQ(KDBRaisedBy([&] { page.GetLastRecordID(); }).Code, 20144);
  // The same page takes 20 slots of 10 bytes but not 30.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBSmallRecordPage tooMany(guard.Page(), 30, RecordSize); }),
            (TKDBRaised{20140, "Invalid number of records on page - Native error: 20140"}));
}

}  // namespace
