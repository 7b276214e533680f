#include <gtest/gtest.h>

#include <vector>

#include "KDBRaised.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/streams/KDBMemoryStream.h"
#include "engine/tables/KDBDiskBlobManager.h"

namespace {

constexpr int32_t Session = 0;

TKDBDiskBLOBCache Value(size_t size, uint8_t fill) {
  TKDBDiskBLOBCache value;
  value.NumBlocks = 1;
  value.UncompressedSize = static_cast<int64_t>(size);
  value.BlobData.assign(size, fill);
  return value;
}

// Rows of (N INTEGER, Pozn MEMO, Obr BLOB) on 512-byte pages.
class KDBDiskBlobManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TKDBFieldDefs defs;
    defs.AddFieldDef("N", aftInteger);
    defs.AddFieldDef("Pozn", aftMemo);
    defs.AddFieldDef("Obr", aftBlob);
    FFields.AssignFieldDefs(defs);
    FBlobs.CreateBlobPageIndex(Session);
    FRow.resize(static_cast<size_t>(FFields.FFieldDefs.GetMemoryRecordBufferSize()));
    InitMemRecordBuffer(FFields.FFieldDefs, FRow.data());
    FDatabase.PageManager().ApplyChanges(Session);
  }
  TKDBPageItemID LocatorOf(int32_t fieldNo) {
    return TKDBDiskBlobManager::Locator(FRow.data(), *FFields.FFieldDefs.GetFieldDef(fieldNo));
  }
  std::vector<uint8_t> ReadBack(int32_t fieldNo) {
    FBlobs.ReadBlob(Session, FRow.data(), fieldNo);
    const TKDBDiskBLOBCache* cache = FBlobs.Cache(FRow.data(), fieldNo);
    EXPECT_NE(cache, nullptr);
    EXPECT_FALSE(cache->Modified);
    std::vector<uint8_t> bytes = cache->BlobData;
    FBlobs.ClearBlobInRecordBuffer(FRow.data(), fieldNo, false);
    return bytes;
  }

  TBTreeTestDatabase FDatabase{512};
  TKDBBaseFieldManager FFields;
  TKDBDiskBlobManager FBlobs{FDatabase.PageManager(), FFields, 9};
  std::vector<uint8_t> FRow;
};

TEST_F(KDBDiskBlobManagerTest, ValuesAreStoredWithTheRowAndReadBackThroughTheirLocators) {
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));    // small: a shared page
  FBlobs.SetValue(FRow.data(), 2, Value(2000, 'b'));  // large: pages of its own
  EXPECT_FALSE(IsNullBit(1, FRow.data()));
  FBlobs.WriteBlobs(Session, FRow.data());
  EXPECT_EQ(FBlobs.CacheCount(), 0u);
  EXPECT_NE(LocatorOf(1).PageItemNo, KDBLargeBlobItemNo);
  EXPECT_EQ(LocatorOf(2).PageItemNo, KDBLargeBlobItemNo);
  EXPECT_EQ(ReadBack(1), Value(30, 'm').BlobData);
  EXPECT_EQ(ReadBack(2), Value(2000, 'b').BlobData);

  // Changing one field leaves the other's stored value where it was.
  const TKDBPageItemID untouched = LocatorOf(2);
  FBlobs.SetValue(FRow.data(), 1, Value(40, 'n'));
  FBlobs.WriteBlobs(Session, FRow.data());
  EXPECT_EQ(LocatorOf(2), untouched);
  EXPECT_EQ(ReadBack(1), Value(40, 'n').BlobData);

  // An empty value stores nothing: no locator, the field NULL.
  FBlobs.SetValue(FRow.data(), 1, Value(0, 0));
  EXPECT_TRUE(IsNullBit(1, FRow.data()));
  FBlobs.WriteBlobs(Session, FRow.data());
  EXPECT_EQ(LocatorOf(1), (TKDBPageItemID{-1, KDBLargeBlobItemNo}));
}

TEST_F(KDBDiskBlobManagerTest, DeletingTheRowsValuesGivesTheirPagesBack) {
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));
  FBlobs.SetValue(FRow.data(), 2, Value(2000, 'b'));
  FBlobs.WriteBlobs(Session, FRow.data());
  FDatabase.PageManager().ApplyChanges(Session);
  const int32_t pages = FDatabase.PageManager().GetPageCount();
  FBlobs.DeleteBlobs(Session, FRow.data());
  EXPECT_EQ(LocatorOf(1), (TKDBPageItemID{-1, KDBLargeBlobItemNo}));
  EXPECT_EQ(LocatorOf(2), (TKDBPageItemID{-1, KDBLargeBlobItemNo}));
  FDatabase.PageManager().ApplyChanges(Session);
  FBlobs.SetValue(FRow.data(), 2, Value(2000, 'c'));  // the same room again: the file does not grow
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'd'));
  FBlobs.WriteBlobs(Session, FRow.data());
  FDatabase.PageManager().ApplyChanges(Session);
  EXPECT_EQ(FDatabase.PageManager().GetPageCount(), pages);
}

TEST_F(KDBDiskBlobManagerTest, CachesAreHeldByHandleUntilReleased) {
  FBlobs.SetValue(FRow.data(), 2, Value(10, 'x'));
  EXPECT_EQ(KDBRaisedBy([&] { FBlobs.CheckCachesReleased(); }),
            (TKDBRaised{20150, "Blob cache not released - Native error: 20150"}));
  FBlobs.ClearBlobInRecordBuffer(FRow.data(), 2, false);  // a change is kept unless forced
  EXPECT_NE(FBlobs.Cache(FRow.data(), 2), nullptr);
  std::vector<uint8_t> copy = FRow;
  FBlobs.ClearBlobInRecordBuffer(FRow.data(), 2, true);
  EXPECT_NO_THROW(FBlobs.CheckCachesReleased());
  EXPECT_EQ(FBlobs.Cache(copy.data(), 2), nullptr);  // a stale handle in another image counts for nothing

  TKDBMemoryStream metadata;
  FBlobs.SaveMetadata(metadata);
  metadata.SetPosition(0);
  TKDBDiskBlobManager reopened(FDatabase.PageManager(), FFields, 9);
  reopened.LoadMetadata(metadata);
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));
  FBlobs.WriteBlobs(Session, FRow.data());
  reopened.ReadBlob(Session, FRow.data(), 1);
  ASSERT_NE(reopened.Cache(FRow.data(), 1), nullptr);
  EXPECT_EQ(reopened.Cache(FRow.data(), 1)->BlobData, Value(30, 'm').BlobData);
  reopened.ClearBlobInRecordBuffer(FRow.data(), 1, true);
}

}  // namespace
