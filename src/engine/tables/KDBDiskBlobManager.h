#pragma once
// The BLOB values of one table's rows. A BLOB field's memory slot is the 6-byte locator of the
// stored value (page int32, item uint16; page 0 or -1: nothing stored) followed by a 4-byte
// handle of the value's cache in this manager (0: none). A value is loaded into a cache when it
// is read, changed in its cache, and stored when the row is written; the handle is never a
// pointer, so a row image can be copied and compared as bytes.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/btree/KDBBTreeBlobPageIndex.h"
#include "engine/streams/KDBBLOBFormat.h"
#include "engine/streams/KDBStream.h"
#include "engine/tables/KDBBlobFieldStream.h"
#include "engine/tables/KDBBlobStore.h"
#include "engine/tables/KDBFieldManager.h"
#include "engine/tables/KDBRecordManager.h"

// The counts of a value handed out or taken over as its stored bytes: the bytes of its
// compressed BLOB stream (CompressedSize of them), its blocks and its uncompressed size.
struct TKDBPartialTemporaryBLOBDescriptor {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;

  bool operator==(const TKDBPartialTemporaryBLOBDescriptor&) const = default;
};

class TKDBDiskBlobManager {
 public:
  TKDBDiskBlobManager(TKDBPageManager& pageManager, TKDBBaseFieldManager& fieldManager, int32_t tableID);

  // The manager's part of the table metadata: the BLOB page index's root page (int32).
  void LoadMetadata(TKDBStream& stream);
  void SaveMetadata(TKDBStream& stream) const;
  void CreateBlobPageIndex(int32_t sessionID) { FBlobPageIndex.CreateIndex(sessionID); }
  void DropBlobPageIndex(int32_t sessionID) { FBlobPageIndex.DropIndex(sessionID); }
  void EmptyBlobPageIndex(int32_t sessionID) { FBlobPageIndex.EmptyIndex(sessionID); }
  // Deletes the values of every row (read in physical order from the record manager) and empties
  // the BLOB page index; Delete then drops the index. Neither does anything without BLOB fields.
  void Empty(int32_t sessionID, TKDBBaseRecordManager& recordManager);
  void Delete(int32_t sessionID, TKDBBaseRecordManager& recordManager);

  // Loads the stored value into a cache of the field unless it has one or nothing is stored.
  void ReadBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
  // Stores the field's value when its cache was changed: the old value goes, a non-empty new
  // one is stored, the locator follows and the cache is released.
  void WriteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
  void WriteBlobs(int32_t sessionID, uint8_t* recordBuffer);
  // Before an update: the stored value of each field the new image made NULL without a new
  // value (a field cleared, not written empty) is deleted, and the image's locator no longer
  // names it.
  void DeleteClearedBlobs(int32_t sessionID, const uint8_t* storedBuffer, uint8_t* recordBuffer);
  // Deletes the stored value of a field that is not NULL; the locator becomes (-1, -1).
  void DeleteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
  void DeleteBlobs(int32_t sessionID, uint8_t* recordBuffer);

  // The field's cache (nil when none); a new, changed value replaces the cache and sets the
  // field's null bit exactly when it is empty.
  TKDBDiskBLOBCache* Cache(const uint8_t* recordBuffer, int32_t fieldNo) const;
  void SetValue(uint8_t* recordBuffer, int32_t fieldNo, TKDBDiskBLOBCache value);
  // Frees the field's cache unless it holds a change and ForceClear is off.
  void ClearBlobInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo, bool forceClear);
  void ClearBlobsInRecordBuffer(uint8_t* recordBuffer, bool forceClear);

  // Writes the field's stored bytes to Stream at its position and answers the value's counts
  // in Descriptor (its other members are left alone). A NULL field writes nothing and answers
  // zero counts; a value that cannot be loaded raises 20162.
  void CopyBlobFromRecordBufferToStream(int32_t sessionID, uint8_t* recordBuffer, TKDBStream& stream,
                                        TKDBBLOBDescriptor& descriptor, int32_t fieldNo);
  // When the stream was written (its Modified mark), its stored bytes and counts become the
  // field's changed value, NULL exactly when the value is empty; otherwise nothing happens.
  void CopyBlobFromStreamToRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo, TKDBBlobFieldStream& stream);
  // The field's stored bytes and counts, loading the value when needed (20291 when it cannot
  // be); a NULL field answers zero counts and no bytes. The cache stays attached until cleared.
  void GetDirectBlobInfoFromRecordBuffer(int32_t sessionID, uint8_t* recordBuffer, std::vector<uint8_t>& data,
                                         TKDBPartialTemporaryBLOBDescriptor& descriptor, int32_t fieldNo);
  // The stored bytes with their counts become the field's changed value, NULL when
  // CompressedSize is 0.
  void SetDirectBlobInfoFromRecordBuffer(uint8_t* recordBuffer, std::vector<uint8_t> data,
                                         const TKDBPartialTemporaryBLOBDescriptor& descriptor, int32_t fieldNo);

  // 20150 while any cache is still held; the manager is about to go.
  void CheckCachesReleased() const;
  size_t CacheCount() const { return FBlobCacheList.size(); }

  // Whether values must stay in memory whatever their size (those of an enciphered file).
  bool ValuesInMemoryOnly() const { return LPageManager->EnciphersPages(); }

  static TKDBPageItemID Locator(const uint8_t* recordBuffer, const TKDBFieldDef& field);
  static void SetLocator(uint8_t* recordBuffer, const TKDBFieldDef& field, TKDBPageItemID locator);
  // The definition of field FieldNo of the table.
  const TKDBFieldDef& BlobField(int32_t fieldNo) const;

 private:
  // ReadBlob, raising Failure when the store has no value at the locator.
  void LoadBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo, const TKDBErrorCode& failure);
  // The field's cache, the stored value loaded into it when needed; Failure when there is none.
  const TKDBDiskBLOBCache& LoadedValue(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo,
                                       const TKDBErrorCode& failure);
  // Attaches the value as a change; the null bit follows isNull.
  void AttachChange(uint8_t* recordBuffer, int32_t fieldNo, TKDBDiskBLOBCache value, bool isNull);
  static uint32_t Handle(const uint8_t* recordBuffer, const TKDBFieldDef& field);
  static void SetHandle(uint8_t* recordBuffer, const TKDBFieldDef& field, uint32_t handle);
  void ReleaseCache(uint8_t* recordBuffer, const TKDBFieldDef& field);
  // Gives the field a new cache holding the value, releasing the one it had.
  void AttachCache(uint8_t* recordBuffer, const TKDBFieldDef& field, TKDBDiskBLOBCache value);

  TKDBPageManager* LPageManager;
  TKDBBaseFieldManager* LFieldManager;
  TKDBBTreeBlobPageIndex FBlobPageIndex;
  TKDBBlobStore FStore;
  std::unordered_map<uint32_t, std::unique_ptr<TKDBDiskBLOBCache>> FBlobCacheList;
  uint32_t FNextHandle = 1;
};
