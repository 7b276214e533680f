/*
 * Checks TKDBBlobStore on a test database with 256-byte pages. It covers values of sizes on each
 * side of the small/large boundary and the page boundaries, which must come back intact and give
 * their pages back for reuse. It also covers a large value that ends exactly at a page end, small
 * items sharing a page with the index tracking their allocated space, and a corrupted descriptor
 * being refused. Each test stores through FStore, then looks at pages and the index directly
 * through FDatabase and FIndex.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "KDBRaised.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/tables/KDBBlobStore.h"

namespace {

constexpr int32_t Session = 0;
constexpr int32_t TableID = 77;

// Seeded by the caller, so each size gets the same bytes on every run. NumBlocks and
// UncompressedSize come from the size alone, so that a mix-up between values shows.
TKDBDiskBLOBCache RandomValue(int64_t size, uint32_t seed) {
  std::mt19937 random(seed);
  TKDBDiskBLOBCache cache;
  cache.NumBlocks = static_cast<int32_t>(size / 100 + 1);
  cache.UncompressedSize = size * 2 + 1;
  cache.BlobData.resize(static_cast<size_t>(size));
  for (uint8_t& byte : cache.BlobData) byte = static_cast<uint8_t>(random());
  return cache;
}

// BLOBs on 256-byte pages (216 data bytes), so that a few hundred bytes span several pages.
class KDBBlobStoreTest : public ::testing::Test {
 protected:
  // The BLOB page index is created and committed before any value is stored.
  void SetUp() override {
    FIndex.CreateIndex(Session);
    Commit();
  }
  void Commit() { FDatabase.PageManager().ApplyChanges(Session); }
  int32_t DataSize() { return FDatabase.PageManager().GetPageDataSize(); }
  void ExpectReadsBack(TKDBPageItemID locator, const TKDBDiskBLOBCache& value) {
    TKDBDiskBLOBCache read;
    // Set to true first, so the check below proves that ReadBlob clears it.
    read.Modified = true;
    ASSERT_TRUE(FStore.ReadBlob(Session, locator, read));
    EXPECT_EQ(read.BlobData, value.BlobData);
    EXPECT_EQ(read.NumBlocks, value.NumBlocks);
    EXPECT_EQ(read.UncompressedSize, value.UncompressedSize);
    EXPECT_FALSE(read.Modified);
  }

  TBTreeTestDatabase FDatabase{256};
  TKDBBTreeBlobPageIndex FIndex{FDatabase.PageManager(), FDatabase.PageManager().GetPageDataSize()};
  TKDBBlobStore FStore{FDatabase.PageManager(), FIndex, TableID};
};

TEST_F(KDBBlobStoreTest, ValuesOfEverySizeComeBackAndGiveTheirPagesBack) {
  const int64_t d = DataSize();
  // With d = 216: d - 25 is the largest small value and d - 24 the smallest large one. d - 32
  // fills the first page exactly, and d - 31 spills one byte onto a second page. d - 32 + d fills
  // two pages. d - 32 + 3d - 2 leaves 2 bytes on the fourth page, so the first list entry
  // straddles onto a new list page. 5000 spans many pages.
  const int64_t sizes[] = {0, 1, d - 25, d - 24, d - 32, d - 31, d - 32 + d, d - 32 + 3 * d - 2, 5000};
  for (const int64_t size : sizes) {
    SCOPED_TRACE(size);
    const TKDBDiskBLOBCache value = RandomValue(size, static_cast<uint32_t>(size));
    const TKDBPageItemID locator = FStore.StoreBlob(Session, value);
    EXPECT_EQ(locator.PageItemNo == KDBLargeBlobItemNo, size >= d - 24);
    ExpectReadsBack(locator, value);
    Commit();
    // Read again after the commit, so the value must also survive ApplyChanges.
    ExpectReadsBack(locator, value);
    const int32_t pagesWithValue = FDatabase.PageManager().GetPageCount();

    FStore.DeleteBlob(Session, locator);
    Commit();
    // -1 means the index no longer records the page.
    EXPECT_EQ(FIndex.GetBlobPageAllocatedSpace(Session, locator.PageNo), -1);
    // Stored again, the value takes the pages it gave back: the file does not grow.
    const TKDBPageItemID again = FStore.StoreBlob(Session, value);
    Commit();
    EXPECT_EQ(FDatabase.PageManager().GetPageCount(), pagesWithValue);
    FStore.DeleteBlob(Session, again);
    Commit();
  }
}

TEST_F(KDBBlobStoreTest, ALargeValueEndingAtAPageEndHasItsListOnANewPage) {
  const TKDBDiskBLOBCache value = RandomValue(DataSize() - 32 + DataSize(), 1);  // two full pages
  const TKDBPageItemID locator = FStore.StoreBlob(Session, value);
  TKDBPageGuard first = TKDBPageGuard::Get(FDatabase.PageManager(), Session, locator.PageNo, false, ptTableBlob);
  // The descriptor starts at offset 22, right after the value header.
  const uint8_t* descriptor = first->GetPageData() + 22;
  const int32_t listPage = KDBGetLE<int32_t>(descriptor);
  // List offset 0 and 2 data pages: S = 2d - 32 leaves the second data page exactly full.
  EXPECT_EQ(KDBGetLE<uint16_t>(descriptor + 4), 0);
  EXPECT_EQ(KDBGetLE<int32_t>(descriptor + 6), 2);
  EXPECT_NE(listPage, locator.PageNo);
  EXPECT_EQ(first->GetPageHeader().ObjectID, TableID);
  TKDBPageGuard list = TKDBPageGuard::Get(FDatabase.PageManager(), Session, listPage, false, ptTableBlob);
  // The list's first entry is the value's first data page.
  EXPECT_EQ(KDBGetLE<int32_t>(list->GetPageData()), locator.PageNo);
}

TEST_F(KDBBlobStoreTest, SmallValuesShareAPageUntilTheLastGoes) {
  const TKDBDiskBLOBCache a = RandomValue(40, 1);
  const TKDBDiskBLOBCache b = RandomValue(50, 2);
  const TKDBPageItemID first = FStore.StoreBlob(Session, a);
  const TKDBPageItemID second = FStore.StoreBlob(Session, b);
  ASSERT_EQ(first.PageNo, second.PageNo);
  // 40 and 50 stored bytes make items of 62 and 72 bytes with the 22-byte header.
  EXPECT_EQ(FIndex.GetBlobPageAllocatedSpace(Session, first.PageNo), 62 + 72);
  FStore.DeleteBlob(Session, first);
  ExpectReadsBack(second, b);
  EXPECT_EQ(FIndex.GetBlobPageAllocatedSpace(Session, first.PageNo), 72);
  const TKDBPageItemID third = FStore.StoreBlob(Session, RandomValue(150, 3));  // 172 more bytes do not fit
  EXPECT_NE(third.PageNo, first.PageNo);
  FStore.DeleteBlob(Session, second);
  EXPECT_EQ(FIndex.GetBlobPageAllocatedSpace(Session, first.PageNo), -1);

  TKDBDiskBLOBCache none;
  // Page -1 names no value, and an item number not present on a page reads as absent rather than
  // raising an error.
  EXPECT_FALSE(FStore.ReadBlob(Session, {-1, KDBLargeBlobItemNo}, none));
  EXPECT_FALSE(FStore.ReadBlob(Session, {third.PageNo, 9}, none));
}

TEST_F(KDBBlobStoreTest, ADamagedDescriptorIsRefused) {
  const TKDBPageItemID locator = FStore.StoreBlob(Session, RandomValue(1000, 4));
  {
    TKDBPageGuard first = TKDBPageGuard::Get(FDatabase.PageManager(), Session, locator.PageNo, false, ptTableBlob);
    // 400000 is more than the test file's page count, so LoadLargeBlob refuses before sizing the
    // list buffer.
    KDBPutLE<int32_t>(first->GetPageData() + 22 + 6, 400000);  // page count
    first->SetIsDirty(true);
  }
  TKDBDiskBLOBCache read;
  EXPECT_EQ(KDBRaisedBy([&] { FStore.ReadBlob(Session, locator, read); }),
            (TKDBRaised{20162, "Cannot read BLOB field value - Native error: 20162"}));
}

}  // namespace
