/*
 * Tests the small BLOB page on one table BLOB page of a test database. The tests check the exact
 * byte layout of an item, that deleting shifts later items while their numbers and contents stay,
 * reading and deleting missing or large-BLOB locators, numbering a new item after a delete, and
 * the page-full message at an exactly full page.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KDBRaised.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/tables/KDBSmallBlobPage.h"

namespace {

constexpr int32_t Session = 0;

TKDBDiskBLOBCache Value(size_t size, uint8_t fill, int32_t numBlocks = 1) {
  TKDBDiskBLOBCache cache;
  cache.NumBlocks = numBlocks;
  // Three times the size keeps the uncompressed size apart from the stored size in the header. For
  // example, 3 bytes gives 9.
  cache.UncompressedSize = static_cast<int64_t>(size) * 3;
  cache.BlobData.assign(size, fill);
  return cache;
}

class KDBSmallBlobPageTest : public ::testing::Test {
 protected:
  TBTreeTestDatabase FDatabase{256};
  TKDBPageGuard FGuard = TKDBPageGuard::Add(FDatabase.PageManager(), Session, ptTableBlob);
  TKDBSmallBlobPage FPage{FGuard.Page()};
};

TEST_F(KDBSmallBlobPageTest, ItemsArePackedBehindTheirCountWithTheirHeaders) {
  const TKDBPageItemID first = FPage.AddBlob(Value(3, 0xAB, 2), 0);
  EXPECT_EQ(first, (TKDBPageItemID{FGuard->PageNo(), 0}));
  const uint8_t* data = FGuard->GetPageData();
  // Count, one 22-byte header and its 3 stored bytes.
  const std::vector<uint8_t> stored(data, data + 2 + 22 + 3);
  EXPECT_EQ(stored, (std::vector<uint8_t>{1, 0,                      // item count
                                          0, 0,                      // item number
                                          2, 0, 0, 0,                // blocks
                                          3, 0, 0, 0, 0, 0, 0, 0,    // stored size
                                          9, 0, 0, 0, 0, 0, 0, 0,    // uncompressed size
                                          0xAB, 0xAB, 0xAB}));
  EXPECT_TRUE(FGuard->IsDirty());
}

TEST_F(KDBSmallBlobPageTest, DeletingMovesLaterItemsDownAndKeepsTheirNumbers) {
  const TKDBPageItemID a = FPage.AddBlob(Value(10, 'a'), 0);
  const TKDBPageItemID b = FPage.AddBlob(Value(20, 'b', 4), 0);
  // A stored size of 0 writes only the header and copies no bytes.
  const TKDBPageItemID c = FPage.AddBlob(Value(0, 'c'), 0);  // no stored bytes
  EXPECT_EQ(FPage.BlobCount(), 3);
  // b's header plus its 20 bytes.
  EXPECT_EQ(FPage.DeleteBlob(b), 22 + 20);
  EXPECT_EQ(FPage.BlobCount(), 2);

  TKDBDiskBLOBCache read;
  ASSERT_TRUE(FPage.ReadBlob(read, a));
  EXPECT_EQ(read.BlobData, Value(10, 'a').BlobData);
  ASSERT_TRUE(FPage.ReadBlob(read, c));
  EXPECT_TRUE(read.BlobData.empty());
  EXPECT_EQ(read.NumBlocks, 1);
  EXPECT_FALSE(read.Modified);

  read.NumBlocks = 77;
  EXPECT_FALSE(FPage.ReadBlob(read, b));
  EXPECT_EQ(read.NumBlocks, 77);  // untouched
  EXPECT_EQ(KDBRaisedBy([&] { FPage.DeleteBlob(b); }),
            (TKDBRaised{20171, "Cannot find blob field - Native error: 20171"}));
  // The large-BLOB item number is refused before any search, with 20172.
  EXPECT_EQ(KDBRaisedBy([&] { FPage.DeleteBlob({FGuard->PageNo(), KDBLargeBlobItemNo}); }).Code, 20172);

  // A new item starts from the count (2) and skips the numbers in use (2 is c's).
  EXPECT_EQ(FPage.AddBlob(Value(1, 'd'), 0).PageItemNo, 3);
}

TEST_F(KDBSmallBlobPageTest, RefusesAnItemThePageCannotHold) {
  const int32_t dataSize = FGuard->GetPageDataSize();
  FPage.AddBlob(Value(100, 'x'), 0);
  // What remains after the count, the first item (22 + 100) and the second item's own header.
  const int32_t left = dataSize - 2 - 122 - 22;
  FPage.AddBlob(Value(static_cast<size_t>(left), 'y'), 0);  // exactly full
  // A zero-byte item still needs its 22-byte header, and the end offset already equals the data
  // size, so BlobOffset shows the full data size.
  EXPECT_EQ(KDBRaisedBy([&] { FPage.AddBlob(Value(0, 'z'), 199); }),
            (TKDBRaised{20290, "Cannot add blob. Page is full: BlobCount=2, BlobOffset=" + std::to_string(dataSize) +
                                   ", BlobSize=22, PageDataSize=" + std::to_string(dataSize) +
                                   ", SizeInBlobPageIndex=199 - Native error: 20290"}));
}

}  // namespace
