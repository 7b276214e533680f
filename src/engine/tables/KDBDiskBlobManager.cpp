/*
 * Keeps a table's BLOB field values between row buffers and BLOB pages. In a row buffer each BLOB
 * field's slot holds a locator (int32 page, uint16 item) and, KDBBlobReferenceSize bytes further
 * on, a uint32 handle into FBlobCacheList, where the value's cache lives while it is read or
 * changed. Reads load a stored value into an unmodified cache, and changes attach a modified one.
 * WriteBlob then stores a modified cache through FStore, frees the old stored value, writes the
 * new locator and releases the cache. LoadMetadata and SaveMetadata carry the root page of
 * FBlobPageIndex.
 */
#include "engine/tables/KDBDiskBlobManager.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/base/KDBNullBitmap.h"

namespace {

// Page 0 and page -1 both mean nothing is stored.
bool NamesStoredValue(TKDBPageItemID locator) { return locator.PageNo != 0 && locator.PageNo != -1; }

// The locator written when a field has no stored value.
constexpr TKDBPageItemID NoValue{-1, KDBLargeBlobItemNo};

}  // namespace

TKDBDiskBlobManager::TKDBDiskBlobManager(TKDBPageManager& pageManager, TKDBBaseFieldManager& fieldManager,
                                         int32_t tableID)
    : LPageManager(&pageManager),
      LFieldManager(&fieldManager),
      FBlobPageIndex(pageManager, pageManager.GetPageDataSize()),
      FStore(pageManager, FBlobPageIndex, tableID) {}

// Reads the index's root page number, the one value SaveMetadata writes.
void TKDBDiskBlobManager::LoadMetadata(TKDBStream& stream) { FBlobPageIndex.OpenIndex(stream.ReadInt32()); }

void TKDBDiskBlobManager::SaveMetadata(TKDBStream& stream) const { stream.WriteInt32(FBlobPageIndex.RootPageNo()); }

const TKDBFieldDef& TKDBDiskBlobManager::BlobField(int32_t fieldNo) const {
  return *LFieldManager->FFieldDefs.GetFieldDef(fieldNo);
}

TKDBPageItemID TKDBDiskBlobManager::Locator(const uint8_t* recordBuffer, const TKDBFieldDef& field) {
  const uint8_t* slot = recordBuffer + field.FMemoryOffset;
  return {KDBGetLE<int32_t>(slot), KDBGetLE<uint16_t>(slot + 4)};
}

void TKDBDiskBlobManager::SetLocator(uint8_t* recordBuffer, const TKDBFieldDef& field, TKDBPageItemID locator) {
  uint8_t* slot = recordBuffer + field.FMemoryOffset;
  KDBPutLE<int32_t>(slot, locator.PageNo);
  KDBPutLE<uint16_t>(slot + 4, locator.PageItemNo);
}

uint32_t TKDBDiskBlobManager::Handle(const uint8_t* recordBuffer, const TKDBFieldDef& field) {
  return KDBGetLE<uint32_t>(recordBuffer + field.FMemoryOffset + KDBBlobReferenceSize);
}

void TKDBDiskBlobManager::SetHandle(uint8_t* recordBuffer, const TKDBFieldDef& field, uint32_t handle) {
  KDBPutLE<uint32_t>(recordBuffer + field.FMemoryOffset + KDBBlobReferenceSize, handle);
}

TKDBDiskBLOBCache* TKDBDiskBlobManager::Cache(const uint8_t* recordBuffer, int32_t fieldNo) const {
  // Only a handle this manager handed out counts: a row image may carry stale bytes.
  const auto found = FBlobCacheList.find(Handle(recordBuffer, BlobField(fieldNo)));
  return found == FBlobCacheList.end() ? nullptr : found->second.get();
}

void TKDBDiskBlobManager::ReleaseCache(uint8_t* recordBuffer, const TKDBFieldDef& field) {
  // Erasing a handle that is not in the list does nothing, so a stale or zero handle is simply
  // cleared.
  FBlobCacheList.erase(Handle(recordBuffer, field));
  SetHandle(recordBuffer, field, 0);
}

void TKDBDiskBlobManager::AttachCache(uint8_t* recordBuffer, const TKDBFieldDef& field, TKDBDiskBLOBCache value) {
  // The field's previous cache is dropped first so that its entry does not stay behind in the
  // list.
  ReleaseCache(recordBuffer, field);
  const uint32_t handle = FNextHandle++;
  // Handle 0 is skipped on wrap-around, since 0 is what ReleaseCache writes for no cache.
  if (FNextHandle == 0) FNextHandle = 1;
  FBlobCacheList[handle] = std::make_unique<TKDBDiskBLOBCache>(std::move(value));
  SetHandle(recordBuffer, field, handle);
}

void TKDBDiskBlobManager::AttachChange(uint8_t* recordBuffer, int32_t fieldNo, TKDBDiskBLOBCache value, bool isNull) {
  // A change is always marked Modified, so WriteBlob will store it.
  value.Modified = true;
  AttachCache(recordBuffer, BlobField(fieldNo), std::move(value));
  SetNullBit(isNull, fieldNo, recordBuffer);
}

void TKDBDiskBlobManager::SetValue(uint8_t* recordBuffer, int32_t fieldNo, TKDBDiskBLOBCache value) {
  // An uncompressed size of 0 means an empty value, which is kept as NULL.
  const bool empty = value.UncompressedSize == 0;
  AttachChange(recordBuffer, fieldNo, std::move(value), empty);
}

void TKDBDiskBlobManager::ClearBlobInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo, bool forceClear) {
  const TKDBDiskBLOBCache* cache = Cache(recordBuffer, fieldNo);
  // A pending change survives unless forceClear is set. An unmodified cache is just dropped and
  // can be read again from the locator.
  if (cache && cache->Modified && !forceClear) return;
  ReleaseCache(recordBuffer, BlobField(fieldNo));
}

void TKDBDiskBlobManager::ReadBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
  LoadBlob(sessionID, recordBuffer, fieldNo, KDBErrCannotReadBlob);
}

void TKDBDiskBlobManager::LoadBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo,
                                   const TKDBErrorCode& failure) {
  const TKDBFieldDef& field = BlobField(fieldNo);
  // Nothing is done when a cache is already attached or the locator names no stored value. A
  // locator that names a value FStore cannot find raises failure.
  if (Cache(recordBuffer, fieldNo) || !NamesStoredValue(Locator(recordBuffer, field))) return;
  TKDBDiskBLOBCache loaded;
  if (!FStore.ReadBlob(sessionID, Locator(recordBuffer, field), loaded)) throw EKDBException(failure);
  AttachCache(recordBuffer, field, std::move(loaded));  // read: not modified
  // A value read from pages is marked not NULL.
  SetNullBit(false, fieldNo, recordBuffer);
}

const TKDBDiskBLOBCache& TKDBDiskBlobManager::LoadedValue(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo,
                                                          const TKDBErrorCode& failure) {
  LoadBlob(sessionID, recordBuffer, fieldNo, failure);
  const TKDBDiskBLOBCache* cache = Cache(recordBuffer, fieldNo);
  if (!cache) throw EKDBException(failure);  // not NULL, yet nothing stored
  return *cache;
}

void TKDBDiskBlobManager::CopyBlobFromRecordBufferToStream(int32_t sessionID, uint8_t* recordBuffer,
                                                           TKDBStream& stream, TKDBBLOBDescriptor& descriptor,
                                                           int32_t fieldNo) {
  // The descriptor is zeroed first, so a NULL field leaves an empty descriptor and writes nothing
  // to stream.
  descriptor.NumBlocks = 0;
  descriptor.UncompressedSize = 0;
  if (IsNullBit(fieldNo, recordBuffer)) return;
  const TKDBDiskBLOBCache& value = LoadedValue(sessionID, recordBuffer, fieldNo, KDBErrCannotReadBlob);
  value.SaveStored(stream);
  descriptor.NumBlocks = value.NumBlocks;
  descriptor.UncompressedSize = value.UncompressedSize;
}

void TKDBDiskBlobManager::CopyBlobFromStreamToRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo,
                                                           TKDBBlobFieldStream& stream) {
  // An unchanged stream leaves the row as it is.
  if (!stream.Modified()) return;
  const TKDBBLOBDescriptor& descriptor = stream.Value().BLOBDescriptor();
  TKDBDiskBLOBCache value;
  value.NumBlocks = static_cast<int32_t>(descriptor.NumBlocks);
  value.UncompressedSize = descriptor.UncompressedSize;
  // ValuesInMemoryOnly decides whether a large value may go to a temporary file.
  value.LoadStored(stream.StoredBytes(), ValuesInMemoryOnly());
  SetValue(recordBuffer, fieldNo, std::move(value));
}

void TKDBDiskBlobManager::GetDirectBlobInfoFromRecordBuffer(int32_t sessionID, uint8_t* recordBuffer,
                                                            std::vector<uint8_t>& data,
                                                            TKDBPartialTemporaryBLOBDescriptor& descriptor,
                                                            int32_t fieldNo) {
  data.clear();
  descriptor = {};
  if (IsNullBit(fieldNo, recordBuffer)) return;
  const TKDBDiskBLOBCache& value = LoadedValue(sessionID, recordBuffer, fieldNo, KDBErrCannotReadDirectBlob);
  data = value.StoredBytes();
  descriptor = {value.NumBlocks, value.UncompressedSize, value.StoredSize()};
}

void TKDBDiskBlobManager::SetDirectBlobInfoFromRecordBuffer(uint8_t* recordBuffer, std::vector<uint8_t> data,
                                                            const TKDBPartialTemporaryBLOBDescriptor& descriptor,
                                                            int32_t fieldNo) {
  TKDBDiskBLOBCache value;
  value.NumBlocks = descriptor.NumBlocks;
  value.UncompressedSize = descriptor.UncompressedSize;
  value.BlobData = std::move(data);
  // Here NULL is decided by a compressed size of 0, not by the uncompressed size as in SetValue.
  AttachChange(recordBuffer, fieldNo, std::move(value), descriptor.CompressedSize == 0);
}

void TKDBDiskBlobManager::WriteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
  const TKDBDiskBLOBCache* cache = Cache(recordBuffer, fieldNo);
  // Only a modified cache is stored. Without one, the locator stays as it is.
  if (!cache || !cache->Modified) return;
  const TKDBFieldDef& field = BlobField(fieldNo);
  TKDBPageItemID locator = Locator(recordBuffer, field);
  // The old value is freed before the new one is stored, so the new one can take the pages just
  // given back.
  if (NamesStoredValue(locator)) FStore.DeleteBlob(sessionID, locator);
  // A value with uncompressed size 0 stores nothing and gets NoValue.
  locator = cache->UncompressedSize > 0 ? FStore.StoreBlob(sessionID, *cache) : NoValue;
  SetLocator(recordBuffer, field, locator);
  // The cache goes once the value is stored, and a later read loads it again from the new locator.
  ReleaseCache(recordBuffer, field);
}

void TKDBDiskBlobManager::DeleteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
  const TKDBFieldDef& field = BlobField(fieldNo);
  const TKDBPageItemID locator = Locator(recordBuffer, field);
  // A NULL field has nothing stored to free.
  if (!IsNullBit(fieldNo, recordBuffer) && NamesStoredValue(locator)) {
    FStore.DeleteBlob(sessionID, locator);
    SetLocator(recordBuffer, field, NoValue);
  }
  // A cache that stays is marked unmodified so that a later WriteBlob does not store the deleted
  // value again.
  if (TKDBDiskBLOBCache* cache = Cache(recordBuffer, fieldNo)) cache->Modified = false;
}

void TKDBDiskBlobManager::WriteBlobs(int32_t sessionID, uint8_t* recordBuffer) {
  for (int32_t i = 0; i < LFieldManager->FFieldDefs.GetCount(); ++i)
    if (IsBlobBaseType(BlobField(i).FBaseFieldType)) WriteBlob(sessionID, recordBuffer, i);
}

void TKDBDiskBlobManager::DeleteClearedBlobs(int32_t sessionID, const uint8_t* storedBuffer, uint8_t* recordBuffer) {
  for (int32_t i = 0; i < LFieldManager->FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& field = BlobField(i);
    // Only fields that are NULL in the new row but were not NULL in the stored row qualify.
    if (!IsBlobBaseType(field.FBaseFieldType) || !IsNullBit(i, recordBuffer) || IsNullBit(i, storedBuffer)) continue;
    // A pending modified cache is left to WriteBlob, which frees the old stored value itself.
    if (const TKDBDiskBLOBCache* cache = Cache(recordBuffer, i); cache && cache->Modified) continue;
    // The locator comes from the stored row, which still names the value on the pages.
    const TKDBPageItemID stored = Locator(storedBuffer, field);
    if (!NamesStoredValue(stored)) continue;
    FStore.DeleteBlob(sessionID, stored);
    SetLocator(recordBuffer, field, NoValue);
    ReleaseCache(recordBuffer, field);
  }
}

void TKDBDiskBlobManager::DeleteBlobs(int32_t sessionID, uint8_t* recordBuffer) {
  for (int32_t i = 0; i < LFieldManager->FFieldDefs.GetCount(); ++i)
    if (IsBlobBaseType(BlobField(i).FBaseFieldType)) DeleteBlob(sessionID, recordBuffer, i);
}

void TKDBDiskBlobManager::Empty(int32_t sessionID, TKDBBaseRecordManager& recordManager) {
  if (!LFieldManager->BlobFieldsPresent()) return;
  // Every row's BLOB values are freed through FStore before the page index is emptied.
  recordManager.ForEachRecord(sessionID, [&](uint8_t* row, TKDBPageItemID) { DeleteBlobs(sessionID, row); });
  EmptyBlobPageIndex(sessionID);
}

void TKDBDiskBlobManager::Delete(int32_t sessionID, TKDBBaseRecordManager& recordManager) {
  if (!LFieldManager->BlobFieldsPresent()) return;
  // Empty runs first so that stored values are freed while the index still exists; the index is
  // dropped afterwards.
  Empty(sessionID, recordManager);
  DropBlobPageIndex(sessionID);
}

void TKDBDiskBlobManager::ClearBlobsInRecordBuffer(uint8_t* recordBuffer, bool forceClear) {
  for (int32_t i = 0; i < LFieldManager->FFieldDefs.GetCount(); ++i)
    if (IsBlobBaseType(BlobField(i).FBaseFieldType)) ClearBlobInRecordBuffer(recordBuffer, i, forceClear);
}

void TKDBDiskBlobManager::CheckCachesReleased() const {
  if (!FBlobCacheList.empty()) throw EKDBException(KDBErrBlobCacheNotReleased);
}
