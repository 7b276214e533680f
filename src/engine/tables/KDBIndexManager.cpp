/*
 * Keeps the index definitions of one table in FIndexDefs and a cache of opened B-tree index
 * objects in FOpenIndexes, keyed by object ID and filled on demand by OpenIndex. Each definition
 * picks its page manager, the temporary one for temporary indexes. Row inserts, updates and
 * deletes pass through ForEachIndex, which opens every index and raises each definition's
 * FTableState. A temporary index whose FTableState differs from the record manager's is rebuilt by
 * SynchronizeTemporaryIndexes. Anything that replaces definitions or column names clears the
 * cache, so that indexes are opened again from the current definitions.
 */
#include "engine/tables/KDBIndexManager.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBGuid.h"
#include "engine/streams/KDBStream.h"
#include "platform/locale/Collation.h"

TKDBIndexManager::TKDBIndexManager(TKDBPageManager& pageManager, TKDBPageManager& temporaryPageManager,
                                   TKDBKeyRecordSource& table, TKDBBaseRecordManager& recordManager,
                                   TKDBNewObjectId newObjectId)
    : LPageManager(&pageManager),
      LTemporaryPageManager(&temporaryPageManager),
      LTable(&table),
      LRecordManager(&recordManager),
      FNewObjectId(std::move(newObjectId)) {}

void TKDBIndexManager::LoadMetadata(TKDBStream& stream) {
  // Open index objects were built from the definitions about to be replaced, so they are dropped
  // first.
  FOpenIndexes.clear();
  FIndexDefs.LoadFromStream(stream);
}

// Unlike IndexDefByID, this answers a writable definition and raises the error without the ID.
// OpenIndex uses it.
TKDBIndexDef& TKDBIndexManager::DefByID(int32_t indexID) const {
  auto* def = static_cast<TKDBIndexDef*>(FIndexDefs.GetDefByObjectId(indexID));
  if (!def) throw EKDBException(KDBErrIndexNotFound);
  return *def;
}

const TKDBIndexDef& TKDBIndexManager::IndexDefByID(int32_t indexID) const {
  const auto* def = static_cast<const TKDBIndexDef*>(FIndexDefs.GetDefByObjectId(indexID));
  if (!def) throw EKDBException(KDBErrIndexIDNotFound, {indexID});
  return *def;
}

TKDBBTreeRecordIndex& TKDBIndexManager::OpenIndex(int32_t indexID) {
  // operator[] inserts an empty slot first. On failure the slot is erased, so that no null entry
  // stays behind and the next call tries again.
  auto& open = FOpenIndexes[indexID];
  if (!open) {
    try {
      const TKDBIndexDef& def = DefByID(indexID);
      open = std::make_unique<TKDBBTreeRecordIndex>(GetPageManager(def), *LTable);
      open->OpenIndex(def);
    } catch (...) {
      FOpenIndexes.erase(indexID);
      throw;
    }
  }
  return *open;
}

void TKDBIndexManager::FillIndex(int32_t sessionID, TKDBBTreeRecordIndex& index) {
  // Each row the session sees is added together with its record ID.
  LRecordManager->ForEachRecord(sessionID, [&](const uint8_t* row, TKDBPageItemID recordID) {
    index.InsertRecord(sessionID, row, recordID);
  });
}

int32_t TKDBIndexManager::CreateIndex(int32_t sessionID, const TKDBIndexDef& indexDef) {
  auto created = std::make_unique<TKDBIndexDef>();
  created->Assign(indexDef);
  // The copy gets a fresh object ID; the ID in indexDef is ignored.
  created->FObjectID = FNewObjectId();
  const int32_t indexID = created->FObjectID;
  // The reference is taken before the owner moves into FIndexDefs. The object itself does not
  // move, because the list holds it by pointer.
  TKDBIndexDef& def = *created;
  FIndexDefs.Add(std::move(created));
  try {
    TKDBBTreeRecordIndex index(GetPageManager(def), *LTable);
    index.CreateIndex(sessionID, def);
    FillIndex(sessionID, index);
  } catch (...) {
    // The definition is removed by its object ID, since its position in the list is not kept.
    FIndexDefs.Delete(FIndexDefs.GetDefNumberByObjectId(indexID));
    throw;
  }
  return indexID;
}

void TKDBIndexManager::CreateIndexesByIndexDefs(int32_t sessionID) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
    auto& def = *static_cast<TKDBIndexDef*>(FIndexDefs.GetDef(i));
    // These index objects are local and are not cached, so later use opens each index again from
    // its definition.
    TKDBBTreeRecordIndex index(GetPageManager(def), *LTable);
    index.CreateIndex(sessionID, def);
    FillIndex(sessionID, index);
  }
}

int32_t TKDBIndexManager::FindIndex(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                    const TKDBStringList& caseSensitivityList, int32_t sessionID,
                                    const TKDBFieldDefs& fieldDefs) const {
  return FIndexDefs.FindIndex(&fieldNames, &ascDescList, &caseSensitivityList, sessionID, fieldDefs);
}

std::string TKDBIndexManager::NewTemporaryIndexName() const {
  std::string name;
  // A new GUID is drawn until no definition has that name.
  do name = "TEMPORARY_INDEX_" + KDBNewGuidText();
  while (FIndexDefs.GetDefByName(name));
  return name;
}

int32_t TKDBIndexManager::CreateTemporaryIndex(int32_t sessionID, const TKDBStringList& fieldNames,
                                               const TKDBStringList& ascDescList,
                                               const TKDBStringList& caseSensitivityList) {
  TKDBIndexDef def;
  def.FName = NewTemporaryIndexName();
  def.FTemporary = true;
  def.FIndexType = itBTree;
  def.AssignByNames(fieldNames, ascDescList, caseSensitivityList);
  def.FSessionID = sessionID;
  // Recording the current table state marks the new index as matching the rows, so
  // SynchronizeTemporaryIndexes leaves it alone until the table changes.
  def.FTableState = LRecordManager->FTableState;
  return CreateIndex(sessionID, def);
}

int32_t TKDBIndexManager::FindOrCreateIndex(int32_t sessionID, const TKDBStringList& fieldNames,
                                            const TKDBStringList& ascDescList,
                                            const TKDBStringList& caseSensitivityList, const TKDBFieldDefs& fieldDefs,
                                            bool& isCreated) {
  const int32_t found = FindIndex(fieldNames, ascDescList, caseSensitivityList, sessionID, fieldDefs);
  // For example, when FindIndex answers -1, isCreated is true and a temporary index is built. Any
  // other answer is returned as found.
  isCreated = found == -1;
  return isCreated ? CreateTemporaryIndex(sessionID, fieldNames, ascDescList, caseSensitivityList) : found;
}

void TKDBIndexManager::DropIndex(int32_t sessionID, int32_t indexID) {
  // OpenIndex raises when there is no definition, before anything is freed. Closing before
  // deleting the definition leaves no cached object under the old ID.
  OpenIndex(indexID).DropIndex(sessionID);
  CloseIndex(indexID);
  FIndexDefs.Delete(FIndexDefs.GetDefNumberByObjectId(indexID));
}

void TKDBIndexManager::DropAllIndexes(int32_t sessionID) {
  while (FIndexDefs.GetCount() > 0) DropIndex(sessionID, FIndexDefs.GetDef(0)->FObjectID);
}

void TKDBIndexManager::DropTemporaryIndexes(int32_t sessionID) {
  // Walking backwards keeps the positions still to visit valid when DropIndex removes an entry. A
  // forward walk would skip the entry after each dropped one.
  for (int32_t i = FIndexDefs.GetCount() - 1; i >= 0; --i) {
    const auto& def = *static_cast<const TKDBIndexDef*>(FIndexDefs.GetDef(i));
    if (def.FTemporary) DropIndex(sessionID, def.FObjectID);
  }
}

void TKDBIndexManager::EmptyIndex(int32_t sessionID, int32_t indexID) {
  OpenIndex(indexID).EmptyIndex(sessionID);
  // The emptied object is discarded and is reopened afresh on next use.
  CloseIndex(indexID);
}

void TKDBIndexManager::EmptyAllIndexes(int32_t sessionID) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) EmptyIndex(sessionID, FIndexDefs.GetDef(i)->FObjectID);
}

void TKDBIndexManager::GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo,
                                       TKDBIndexPositionCache& cache) {
  TKDBBTreeRecordIndex& index = OpenIndex(navigationInfo.IndexID);
  const int32_t tableState = LRecordManager->FTableState;
  // A move to the first or last position needs no starting row.
  if (navigationInfo.FirstPosition || navigationInfo.LastPosition)
    return index.GetRecordBuffer(sessionID, navigationInfo, tableState, cache);
  // Is the row the move starts from still there? Read into a buffer of our own, so that the
  // caller's image (the row as last read) stays the key to start from when it is not.
  FRowBuffer.resize(static_cast<size_t>(LRecordManager->FRecordBufferSize));
  TKDBNavigationInfo current = navigationInfo;
  current.GetRecordMode = grmCurrent;
  current.RecordBuffer = FRowBuffer.data();
  LRecordManager->GetRecordBuffer(sessionID, current);
  // grrError on the current row means it has gone since it was read. The move then starts from the
  // closest key to the caller's image.
  if (current.GetRecordResult == grrError)
    index.GetClosestRecordBuffer(sessionID, navigationInfo, tableState, cache);
  else
    index.GetRecordBuffer(sessionID, navigationInfo, tableState, cache);
}

template <typename TAction>
void TKDBIndexManager::ForEachIndex(TAction action) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
    auto& def = *static_cast<TKDBIndexDef*>(FIndexDefs.GetDef(i));
    // Opening each index here leaves every defined index in the cache after any row change.
    action(def, OpenIndex(def.FObjectID));
  }
}

void TKDBIndexManager::InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID) {
  ForEachIndex([&](TKDBIndexDef& def, TKDBBTreeRecordIndex& index) {
    index.InsertRecord(sessionID, recordBuffer, recordID);
    ++def.FTableState;
  });
}

void TKDBIndexManager::UpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer,
                                    TKDBPageItemID recordID, bool beforeNewRecordIsStored) {
  ForEachIndex([&](TKDBIndexDef& def, TKDBBTreeRecordIndex& index) {
    index.UpdateRecord(sessionID, oldRecordBuffer, newRecordBuffer, recordID, beforeNewRecordIsStored);
    // An update is reported twice, before and after the new row is stored. The state is raised
    // only on the second report, so one change counts once.
    if (!beforeNewRecordIsStored) ++def.FTableState;
  });
}

void TKDBIndexManager::DeleteRecord(int32_t sessionID, const uint8_t* storedRecordBuffer, TKDBPageItemID recordID) {
  ForEachIndex([&](TKDBIndexDef& def, TKDBBTreeRecordIndex& index) {
    index.DeleteRecord(sessionID, storedRecordBuffer, recordID);
    ++def.FTableState;
  });
}

bool TKDBIndexManager::IsUniqueConstraintFailed(int32_t sessionID, int32_t indexID, const uint8_t* newRecordBuffer,
                                                const uint8_t* oldRecordBuffer, bool toInsert) {
  // An empty table holds no key to clash with, so no index is opened.
  if (LRecordManager->FRecordCount == 0) return false;
  TKDBBTreeRecordIndex& index = OpenIndex(indexID);
  return toInsert ? !index.CanInsertRecord(sessionID, newRecordBuffer)
                  : !index.CanUpdateRecord(sessionID, oldRecordBuffer, newRecordBuffer);
}

void TKDBIndexManager::RebuildTemporaryIndex(int32_t sessionID, TKDBIndexDef& indexDef) {
  TKDBBTreeRecordIndex& index = OpenIndex(indexDef.FObjectID);
  index.DropIndex(sessionID);
  // The same cached object is dropped and created again in place, then refilled from the rows.
  index.CreateIndex(sessionID, indexDef);
  FillIndex(sessionID, index);
  // Matching the record manager's state marks the index as current again.
  indexDef.FTableState = LRecordManager->FTableState;
}

bool TKDBIndexManager::SynchronizeTemporaryIndexes(int32_t sessionID) {
  // A call made while a synchronization is running answers false and does nothing. The flag is
  // cleared on both the normal and the throwing path.
  if (FSynchronizingTemporaryIndexes) return false;
  FSynchronizingTemporaryIndexes = true;
  bool changed = false;
  try {
    for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
      auto& def = *static_cast<TKDBIndexDef*>(FIndexDefs.GetDef(i));
      if (!def.FTemporary || def.FTableState == LRecordManager->FTableState) continue;
      RebuildTemporaryIndex(sessionID, def);
      changed = true;
    }
  } catch (...) {
    FSynchronizingTemporaryIndexes = false;
    throw;
  }
  FSynchronizingTemporaryIndexes = false;
  return changed;
}

void TKDBIndexManager::RebuildTemporaryIndexes(int32_t sessionID) {
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
    auto& def = *static_cast<TKDBIndexDef*>(FIndexDefs.GetDef(i));
    // Every temporary index of the session is rebuilt, whether or not its state matches the
    // table's.
    if (def.FTemporary && def.FSessionID == sessionID) RebuildTemporaryIndex(sessionID, def);
  }
}

void TKDBIndexManager::RenameField(const std::string& fieldName, const std::string& newFieldName) {
  // Names are compared in upper case, so "name" and "NAME" both match. The new name is stored as
  // given.
  const std::string upperName = AnsiUpperCase(fieldName);
  for (int32_t i = 0; i < FIndexDefs.GetCount(); ++i) {
    auto& def = *static_cast<TKDBIndexDef*>(FIndexDefs.GetDef(i));
    for (TKDBIndexColumn& column : def.FIndexColumns)
      if (AnsiUpperCase(column.FFieldName) == upperName) column.FFieldName = newFieldName;
  }
  // Cached indexes were opened with the old column names.
  FOpenIndexes.clear();
}
