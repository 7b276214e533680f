#pragma once
// The indexes of one table: their definitions (stored and temporary), the index objects opened
// on demand, and every index kept in step with the rows.
//
// Temporary indexes give one session an order no stored index offers. They live on a page
// manager of their own (in memory), are never stored with the table, are found only by their
// own session, and are rebuilt when the table has changed since they were built (their
// definition remembers the table state they match).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/btree/KDBBTreeRecordIndex.h"
#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "engine/tables/KDBRecordManager.h"

class TKDBStream;

class TKDBIndexManager {
 public:
  TKDBIndexManager(TKDBPageManager& pageManager, TKDBPageManager& temporaryPageManager, TKDBKeyRecordSource& table,
                   TKDBBaseRecordManager& recordManager, TKDBNewObjectId newObjectId);
  TKDBIndexManager(const TKDBIndexManager&) = delete;
  TKDBIndexManager& operator=(const TKDBIndexManager&) = delete;

  // The stored definitions (temporary ones are never stored).
  void LoadMetadata(TKDBStream& stream);
  void SaveMetadata(TKDBStream& stream) const { FIndexDefs.SaveToStream(stream); }
  void CreateIndexDefs(const TKDBIndexDefs& indexDefs) { FIndexDefs.Assign(indexDefs); }
  const TKDBIndexDefs& IndexDefs() const { return FIndexDefs; }
  // The definition with the object ID; 10324 when there is none.
  const TKDBIndexDef& IndexDefByID(int32_t indexID) const;

  // The open index with the object ID, opened when needed (20018 without a definition).
  TKDBBTreeRecordIndex& OpenIndex(int32_t indexID);
  void CloseIndex(int32_t indexID) { FOpenIndexes.erase(indexID); }

  // Gives the definition a new object ID, adds it and builds the index over the table's rows
  // (as the session sees them); a failed build leaves no definition. Answers the object ID.
  int32_t CreateIndex(int32_t sessionID, const TKDBIndexDef& indexDef);
  // Builds every defined index (a new table's).
  void CreateIndexesByIndexDefs(int32_t sessionID);
  // The object ID of an index serving the order (a temporary one only for its own session);
  // -1 when there is none.
  int32_t FindIndex(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                    const TKDBStringList& caseSensitivityList, int32_t sessionID, const TKDBFieldDefs& fieldDefs) const;
  // A temporary index "TEMPORARY_INDEX_{GUID}" of the session in the order.
  int32_t CreateTemporaryIndex(int32_t sessionID, const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                               const TKDBStringList& caseSensitivityList);
  // FindIndex, else CreateTemporaryIndex (isCreated tells which).
  int32_t FindOrCreateIndex(int32_t sessionID, const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                            const TKDBStringList& caseSensitivityList, const TKDBFieldDefs& fieldDefs, bool& isCreated);

  // Frees the index's pages and forgets it.
  void DropIndex(int32_t sessionID, int32_t indexID);
  void DropAllIndexes(int32_t sessionID);
  void DropTemporaryIndexes(int32_t sessionID);
  void EmptyIndex(int32_t sessionID, int32_t indexID);
  void EmptyAllIndexes(int32_t sessionID);

  // A move in the order of navigationInfo.IndexID from its row; when that row has gone since it
  // was read, from the closest key to the row as last read.
  void GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo, TKDBIndexPositionCache& cache);

  // Keeps every index in step with a row added, changed (before and after it is stored) or
  // deleted.
  void InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID);
  void UpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer,
                    TKDBPageItemID recordID, bool beforeNewRecordIsStored);
  // The keys to take out are those of the row as stored (storedRecordBuffer), whatever image a
  // cursor holds of it.
  void DeleteRecord(int32_t sessionID, const uint8_t* storedRecordBuffer, TKDBPageItemID recordID);
  // Whether a unique index refuses the row (inserted, or changed from oldRecordBuffer).
  bool IsUniqueConstraintFailed(int32_t sessionID, int32_t indexID, const uint8_t* newRecordBuffer,
                                const uint8_t* oldRecordBuffer, bool toInsert);

  // Rebuilds the temporary indexes the table has changed behind; true when any was.
  bool SynchronizeTemporaryIndexes(int32_t sessionID);
  // Rebuilds every temporary index of the session (after its changes were rolled back).
  void RebuildTemporaryIndexes(int32_t sessionID);
  // Every index column on the field takes the new name.
  void RenameField(const std::string& fieldName, const std::string& newFieldName);

  TKDBPageManager& GetPageManager(const TKDBIndexDef& indexDef) const {
    return indexDef.FTemporary ? *LTemporaryPageManager : *LPageManager;
  }

 private:
  TKDBIndexDef& DefByID(int32_t indexID) const;
  // Adds the table's rows, in physical order, to a new empty index.
  void FillIndex(int32_t sessionID, TKDBBTreeRecordIndex& index);
  void RebuildTemporaryIndex(int32_t sessionID, TKDBIndexDef& indexDef);
  std::string NewTemporaryIndexName() const;
  template <typename TAction>
  void ForEachIndex(TAction action);

  TKDBPageManager* LPageManager;
  TKDBPageManager* LTemporaryPageManager;
  TKDBKeyRecordSource* LTable;
  TKDBBaseRecordManager* LRecordManager;
  TKDBNewObjectId FNewObjectId;
  TKDBIndexDefs FIndexDefs;
  std::map<int32_t, std::unique_ptr<TKDBBTreeRecordIndex>> FOpenIndexes;
  bool FSynchronizingTemporaryIndexes = false;
  std::vector<uint8_t> FRowBuffer;  // the row a move starts from, read again
};
