/*
 * Tests the disk BLOB manager against a small test database with 512-byte pages. Each test fills
 * the fixture's row image through SetValue or the direct and stream copies, stores the values with
 * WriteBlobs, and then checks the result: reading back through the locators, the null bits, the
 * raised error codes, or the page count after values were deleted or emptied. The BLOB manager and
 * the record manager share one page manager and one table ID, so Empty and Delete can walk the
 * rows the record manager holds. Most tests use a 30-byte value that lands on a shared page and a
 * 2000-byte value that gets pages of its own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KDBRaised.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/streams/KDBMemoryStream.h"
#include "engine/tables/KDBDiskBlobManager.h"
#include "engine/tables/KDBDiskRecordManager.h"

namespace {

constexpr int32_t Session = 0;

// One block with the uncompressed size equal to the byte count; the fill byte tells values apart,
// so reading back the wrong stored value fails the comparison.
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
  // The field definitions are assigned first, because the memory and disk record sizes passed to
  // the record manager and the row image come from them. The final ApplyChanges commits the
  // created indexes.
  void SetUp() override {
    TKDBFieldDefs defs;
    defs.AddFieldDef("N", aftInteger);
    defs.AddFieldDef("Pozn", aftMemo);
    defs.AddFieldDef("Obr", aftBlob);
    FFields.AssignFieldDefs(defs);
    FBlobs.CreateBlobPageIndex(Session);
    FRows.Init(FFields.FFieldDefs.GetMemoryRecordBufferSize(), FFields.FFieldDefs.GetDiskRecordBufferSize());
    FRows.CreateRecordPageIndex(Session);
    FRow.resize(static_cast<size_t>(FFields.FFieldDefs.GetMemoryRecordBufferSize()));
    InitMemRecordBuffer(FFields.FFieldDefs, FRow.data());
    FDatabase.PageManager().ApplyChanges(Session);
  }
  TKDBPageItemID LocatorOf(int32_t fieldNo) {
    return TKDBDiskBlobManager::Locator(FRow.data(), *FFields.FFieldDefs.GetFieldDef(fieldNo));
  }
  // A value loaded from the store is not a change, so Modified is false. Clearing without force
  // then frees the cache, which keeps CacheCount as it was before the read.
  std::vector<uint8_t> ReadBack(int32_t fieldNo) {
    FBlobs.ReadBlob(Session, FRow.data(), fieldNo);
    const TKDBDiskBLOBCache* cache = FBlobs.Cache(FRow.data(), fieldNo);
    EXPECT_NE(cache, nullptr);
    EXPECT_FALSE(cache->Modified);
    std::vector<uint8_t> bytes = cache->BlobData;
    FBlobs.ClearBlobInRecordBuffer(FRow.data(), fieldNo, false);
    return bytes;
  }

  void Commit() { FDatabase.PageManager().ApplyChanges(Session); }
  // The BLOB page index's root page as the table's metadata keeps it.
  int32_t IndexRoot() {
    // SaveMetadata writes the index root as its first int32, little endian, so the first four
    // bytes of the stream are the root.
    TKDBMemoryStream metadata;
    FBlobs.SaveMetadata(metadata);
    uint8_t root[4];
    metadata.SetPosition(0);
    metadata.ReadBuffer(root, sizeof root);
    return KDBGetLE<int32_t>(root);
  }
  int32_t PageCount() { return FDatabase.PageManager().GetPageCount(); }
  // Five rows, each with a value on a shared page and one on pages of its own.
  void InsertRows() {
    // The image is reset for each row. Otherwise it would still carry the previous row's locators,
    // and WriteBlobs, which drops the old value of a changed field, would delete the previous
    // row's values.
    for (uint8_t n = 0; n < 5; ++n) {
      InitMemRecordBuffer(FFields.FFieldDefs, FRow.data());
      FBlobs.SetValue(FRow.data(), 1, Value(30, n));
      FBlobs.SetValue(FRow.data(), 2, Value(2000, n));
      FBlobs.WriteBlobs(Session, FRow.data());
      TKDBPageItemID id;
      ASSERT_TRUE(FRows.AddRecord(Session, FRow.data(), id));
    }
    Commit();
  }

  // 2000-byte values exceed a 512-byte page, which is why they take the large path.
  TBTreeTestDatabase FDatabase{512};
  TKDBBaseFieldManager FFields;
  // Members are built in declaration order, so FDatabase and FFields exist before the two managers
  // that keep references to them.
  TKDBDiskBlobManager FBlobs{FDatabase.PageManager(), FFields, 9};
  TKDBDiskRecordManager FRows{FDatabase.PageManager(), FFields.FFieldDefs, 9};
  std::vector<uint8_t> FRow;
};

TEST_F(KDBDiskBlobManagerTest, ValuesAreStoredWithTheRowAndReadBackThroughTheirLocators) {
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));    // small: a shared page
  FBlobs.SetValue(FRow.data(), 2, Value(2000, 'b'));  // large: pages of its own
  EXPECT_FALSE(IsNullBit(1, FRow.data()));
  FBlobs.WriteBlobs(Session, FRow.data());
  // WriteBlobs releases each cache once its value is stored, so the row holds no handles
  // afterwards.
  EXPECT_EQ(FBlobs.CacheCount(), 0u);
  // A large value's locator carries KDBLargeBlobItemNo as its item, while a small one names an
  // item on its shared page.
  EXPECT_NE(LocatorOf(1).PageItemNo, KDBLargeBlobItemNo);
  EXPECT_EQ(LocatorOf(2).PageItemNo, KDBLargeBlobItemNo);
  EXPECT_EQ(ReadBack(1), Value(30, 'm').BlobData);
  EXPECT_EQ(ReadBack(2), Value(2000, 'b').BlobData);

  // Changing one field leaves the other's stored value where it was.
  const TKDBPageItemID untouched = LocatorOf(2);
  // Only field 1 gets a changed cache, so WriteBlobs has nothing to store for field 2 and leaves
  // its locator alone.
  FBlobs.SetValue(FRow.data(), 1, Value(40, 'n'));
  FBlobs.WriteBlobs(Session, FRow.data());
  EXPECT_EQ(LocatorOf(2), untouched);
  EXPECT_EQ(ReadBack(1), Value(40, 'n').BlobData);

  // An empty value stores nothing: no locator, the field NULL.
  FBlobs.SetValue(FRow.data(), 1, Value(0, 0));
  EXPECT_TRUE(IsNullBit(1, FRow.data()));
  FBlobs.WriteBlobs(Session, FRow.data());
  // The empty value deleted the stored one and stored nothing; the locator's page of -1 means no
  // stored value.
  EXPECT_EQ(LocatorOf(1), (TKDBPageItemID{-1, KDBLargeBlobItemNo}));
}

TEST_F(KDBDiskBlobManagerTest, DeletingTheRowsValuesGivesTheirPagesBack) {
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));
  FBlobs.SetValue(FRow.data(), 2, Value(2000, 'b'));
  FBlobs.WriteBlobs(Session, FRow.data());
  FDatabase.PageManager().ApplyChanges(Session);
  const int32_t pages = FDatabase.PageManager().GetPageCount();
  // DeleteBlobs frees the shared item and the large value's pages; committing afterwards lets the
  // later writes reuse that room.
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
  // The change SetValue attached is still held under its handle, so the check raises 20150.
  EXPECT_EQ(KDBRaisedBy([&] { FBlobs.CheckCachesReleased(); }),
            (TKDBRaised{20150, "Blob cache not released - Native error: 20150"}));
  FBlobs.ClearBlobInRecordBuffer(FRow.data(), 2, false);  // a change is kept unless forced
  EXPECT_NE(FBlobs.Cache(FRow.data(), 2), nullptr);
  // The copy keeps the handle as it was before the forced clear, which removes that handle from
  // the manager's list.
  std::vector<uint8_t> copy = FRow;
  FBlobs.ClearBlobInRecordBuffer(FRow.data(), 2, true);
  EXPECT_NO_THROW(FBlobs.CheckCachesReleased());
  EXPECT_EQ(FBlobs.Cache(copy.data(), 2), nullptr);  // a stale handle in another image counts for nothing

  TKDBMemoryStream metadata;
  FBlobs.SaveMetadata(metadata);
  metadata.SetPosition(0);
  // A second manager opened from the saved root sees values written through FBlobs, because the
  // index and store live in the shared pages while caches belong to each manager.
  TKDBDiskBlobManager reopened(FDatabase.PageManager(), FFields, 9);
  reopened.LoadMetadata(metadata);
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));
  FBlobs.WriteBlobs(Session, FRow.data());
  reopened.ReadBlob(Session, FRow.data(), 1);
  ASSERT_NE(reopened.Cache(FRow.data(), 1), nullptr);
  EXPECT_EQ(reopened.Cache(FRow.data(), 1)->BlobData, Value(30, 'm').BlobData);
  reopened.ClearBlobInRecordBuffer(FRow.data(), 1, true);
}

TEST_F(KDBDiskBlobManagerTest, ARowsValueIsCopiedToAStreamAsItsStoredBytes) {
  TKDBDiskBLOBCache value = Value(2000, 'b');
  // These counts are carried through unchanged: 4 blocks and 9000 uncompressed bytes, while 2000
  // bytes are actually stored.
  value.NumBlocks = 4;
  value.UncompressedSize = 9000;
  const std::vector<uint8_t> stored = value.BlobData;
  FBlobs.SetValue(FRow.data(), 2, std::move(value));
  FBlobs.WriteBlobs(Session, FRow.data());
  Commit();

  TKDBMemoryStream stream;
  // Two bytes written first move the stream's position to 2, which shows the copy starts there and
  // not at 0.
  stream.WriteBuffer("ab", 2);
  TKDBBLOBDescriptor descriptor;
  descriptor.BlockSize = 128;
  FBlobs.CopyBlobFromRecordBufferToStream(Session, FRow.data(), stream, descriptor, 2);
  FBlobs.ClearBlobInRecordBuffer(FRow.data(), 2, false);
  EXPECT_EQ(descriptor.NumBlocks, 4);
  EXPECT_EQ(descriptor.UncompressedSize, 9000);
  // BlockSize is a descriptor member the copy leaves alone.
  EXPECT_EQ(descriptor.BlockSize, 128);
  std::vector<uint8_t> written(static_cast<size_t>(stream.GetSize()));
  stream.SetPosition(0);
  stream.ReadBuffer(written.data(), static_cast<int32_t>(written.size()));
  std::vector<uint8_t> expected{'a', 'b'};
  expected.insert(expected.end(), stored.begin(), stored.end());
  EXPECT_EQ(written, expected);

  // A NULL field writes nothing and answers no blocks and no bytes.
  FBlobs.CopyBlobFromRecordBufferToStream(Session, FRow.data(), stream, descriptor, 1);
  EXPECT_EQ(descriptor.NumBlocks, 0);
  EXPECT_EQ(descriptor.UncompressedSize, 0);
  EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(expected.size()));
}

TEST_F(KDBDiskBlobManagerTest, StoredBytesAreHandedOutAndTakenOverDirectly) {
  const std::vector<uint8_t> bytes = Value(40, 'z').BlobData;
  // NumBlocks 3, UncompressedSize 5000, and CompressedSize 40, which matches the 40 stored bytes.
  const TKDBPartialTemporaryBLOBDescriptor counts{3, 5000, 40};
  FBlobs.SetDirectBlobInfoFromRecordBuffer(FRow.data(), bytes, counts, 2);
  EXPECT_FALSE(IsNullBit(2, FRow.data()));
  FBlobs.WriteBlobs(Session, FRow.data());
  Commit();

  // The one stale element shows that the handed-out bytes replace the vector's contents rather
  // than being appended to it.
  std::vector<uint8_t> data{9};
  TKDBPartialTemporaryBLOBDescriptor handedOut;
  FBlobs.GetDirectBlobInfoFromRecordBuffer(Session, FRow.data(), data, handedOut, 2);
  EXPECT_EQ(handedOut, counts);
  EXPECT_EQ(data, bytes);
  FBlobs.ClearBlobInRecordBuffer(FRow.data(), 2, false);

  FBlobs.GetDirectBlobInfoFromRecordBuffer(Session, FRow.data(), data, handedOut, 1);  // NULL
  EXPECT_EQ(handedOut, TKDBPartialTemporaryBLOBDescriptor{});
  EXPECT_TRUE(data.empty());

  // No stored bytes make the field NULL, and the stored value goes when the row is written.
  FBlobs.SetDirectBlobInfoFromRecordBuffer(FRow.data(), {}, {}, 2);
  EXPECT_TRUE(IsNullBit(2, FRow.data()));
  FBlobs.WriteBlobs(Session, FRow.data());
  EXPECT_EQ(LocatorOf(2), (TKDBPageItemID{-1, KDBLargeBlobItemNo}));
}

TEST_F(KDBDiskBlobManagerTest, AValueNoLongerStoredCannotBeRead) {
  FBlobs.SetValue(FRow.data(), 1, Value(30, 'm'));  // both on one shared page
  FBlobs.SetValue(FRow.data(), 2, Value(30, 'b'));
  FBlobs.WriteBlobs(Session, FRow.data());
  // The copy keeps field 2's locator after DeleteBlob has reset the row's own locator to (-1, -1).
  std::vector<uint8_t> stale = FRow;
  // Field 1 still occupies the shared page, so the stale locator finds the page but no item there.
  // Each reader raises its own failure code: 20291 for the direct read and 20162 for the stream
  // copy.
  FBlobs.DeleteBlob(Session, FRow.data(), 2);  // its page stays with the other value

  std::vector<uint8_t> data;
  TKDBPartialTemporaryBLOBDescriptor counts;
  EXPECT_EQ(KDBRaisedBy([&] { FBlobs.GetDirectBlobInfoFromRecordBuffer(Session, stale.data(), data, counts, 2); }),
            (TKDBRaised{20291, "Cannot read BLOB field value - Native error: 20291"}));
  TKDBMemoryStream stream;
  TKDBBLOBDescriptor descriptor;
  EXPECT_EQ(KDBRaisedBy([&] { FBlobs.CopyBlobFromRecordBufferToStream(Session, stale.data(), stream, descriptor, 2); }),
            (TKDBRaised{20162, "Cannot read BLOB field value - Native error: 20162"}));
  // A failed load leaves no cache behind.
  EXPECT_EQ(FBlobs.CacheCount(), 0u);
}

TEST_F(KDBDiskBlobManagerTest, EmptyingOrDeletingTheValuesGivesEveryBlobPageBack) {
  InsertRows();
  const int32_t pages = PageCount();
  const int32_t root = IndexRoot();
  // Empty deletes every row's values but keeps the index and its root page, only emptying it.
  FBlobs.Empty(Session, FRows);
  EXPECT_EQ(IndexRoot(), root);
  // The record pages are freed as well, so the second InsertRows can reuse both kinds of page and
  // the count stays the same.
  FRows.Empty(Session);
  Commit();
  InsertRows();  // the same room again: the file does not grow
  EXPECT_EQ(PageCount(), pages);

  // Delete drops the index, so the saved root becomes -1.
  FBlobs.Delete(Session, FRows);
  EXPECT_EQ(IndexRoot(), -1);  // the index is gone with its root
  FRows.Empty(Session);
  // The index is created again before InsertRows, because storing values goes through the BLOB
  // page index.
  FBlobs.CreateBlobPageIndex(Session);
  Commit();
  InsertRows();
  EXPECT_EQ(PageCount(), pages);
}

TEST_F(KDBDiskBlobManagerTest, ATableWithoutBlobFieldsHasNoValuesToEmpty) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("N", aftInteger);
  TKDBBaseFieldManager fields;
  fields.AssignFieldDefs(defs);
  // No BLOB fields and no index, so Empty and Delete must return without touching an index.
  TKDBDiskBlobManager blobs(FDatabase.PageManager(), fields, 10);  // and no BLOB page index
  EXPECT_NO_THROW(blobs.Empty(Session, FRows));
  EXPECT_NO_THROW(blobs.Delete(Session, FRows));
}

}  // namespace
