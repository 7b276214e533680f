#pragma once
// One table of a database file as every cursor of this process shares it: its definitions, its
// rows, indexes and BLOBs, and the three internal files the table list names for it:
//
//   locks file        direct, page type 7: the table's lock bytes
//   metadata file     transacted, page type 8, zlib level 1: the field, index and constraint
//                     lists, then the record page index's root and the BLOB page index's root
//                     (int32 each)
//   most-updated file transacted, page type 9, uncompressed: the autoinc counters (int32 N, N x
//                     int64), the table state (int32) and the row count (int32, low 32 bits)
//
// Every committed change of the rows advances the table state and rewrites the most-updated
// file in the same commit: that is how other processes see that the table changed.
//
// Every operation runs under the database's critical section. Changes go into the session's
// pages and are committed at the end of the operation, unless the cursor's session is in a
// transaction or the cursor in a batch update, whose end commits them.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBInternalDBTransactedAccessFile.h"
#include "engine/disk/KDBMemoryPageManager.h"
#include "engine/disk/KDBTableLocksFile.h"
#include "engine/metadata/KDBConstraintDef.h"
#include "engine/tables/KDBBlobFieldStream.h"
#include "engine/tables/KDBDiskBlobManager.h"
#include "engine/tables/KDBDiskRecordManager.h"
#include "engine/tables/KDBFieldManager.h"
#include "engine/tables/KDBIndexManager.h"
#include "engine/tables/KDBTableCursor.h"
#include "engine/tables/KDBTableLocking.h"

class TKDBTableMetadata;

// What a read whose lock was not granted raises in place of an answer of type T.
template <typename T>
auto KDBRefusedRead(const TKDBErrorCode& locked) {
  return [&locked]() -> T { throw EKDBException(locked); };
}

class TKDBDiskTableData : public TKDBKeyRecordSource {
 public:
  // Without locking (a single-user database, or a test of the table alone) every lock between
  // processes is granted at once.
  TKDBDiskTableData(TKDBDiskDatabaseFiles& database, std::string tableName, TKDBTableLocking* locking = nullptr);
  TKDBDiskTableData(const TKDBDiskTableData&) = delete;
  TKDBDiskTableData& operator=(const TKDBDiskTableData&) = delete;
  ~TKDBDiskTableData() override;

  // ---- the table ----------------------------------------------------------------------------
  // Creates the table the cursor names (20128 without fields, 20174 when a row does not fit in
  // a page, 20210 when the table list stays locked, the table list's errors for a name in use);
  // a failed creation leaves nothing in the file.
  void CreateTable(TKDBTableCursor& cursor, const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                   const TKDBConstraintDefs& constraintDefs);
  // Adds the cursor to the table's users; the first one loads the table. 20242 for an exclusive
  // cursor while other cursors of this process have the table open.
  void OpenTable(TKDBTableCursor& cursor);
  // The last cursor to go frees what the table loaded.
  void CloseTable(TKDBTableCursor& cursor);
  // Removes every row, index entry and BLOB; the counters start again.
  void EmptyTable(TKDBTableCursor& cursor);
  // 10150 while any cursor has the table open.
  void RenameTable(const std::string& newTableName, TKDBTableCursor& cursor);
  // Gives every page of the table back and removes it from the table list; 20017 while another
  // cursor has it open, unless designMode.
  void DeleteTable(TKDBTableCursor& cursor, bool designMode);
  // 30343 for a field that does not exist, 30344 for a new name that does.
  void RenameField(TKDBTableCursor& cursor, const std::string& fieldName, const std::string& newFieldName);

  // ---- locks between processes (multi-user databases only; granted at once otherwise) --------
  // Answers whether the lock was granted within the tries; a shared read lock (ltS) and a write
  // lock (ltRW) are also noted for the page cache.
  bool LockTable(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW, int32_t delayMs, int32_t tryCount);
  bool UnlockTable(int32_t sessionID, TKDBLockType lockType, bool removeAll = false, bool ignoreIfNoLock = false);
  bool LockRecord(int32_t sessionID, int32_t delayMs, int32_t tryCount, const TKDBPageItemID& recordID);
  bool UnlockRecord(int32_t sessionID, const TKDBPageItemID& recordID);

  // ---- indexes ------------------------------------------------------------------------------
  // Builds the index over the rows; a stored unique or primary index brings its constraint.
  int32_t AddIndex(const TKDBIndexDef& indexDef, TKDBTableCursor& cursor);
  void DeleteIndex(int32_t indexID, TKDBTableCursor& cursor);
  // The name of an index in the order, a temporary one of the cursor's session when no stored
  // index serves (isCreated).
  std::string FindOrCreateIndex(TKDBTableCursor& cursor, const TKDBStringList& fieldNames,
                                const TKDBStringList& ascDescList, const TKDBStringList& caseSensitivityList,
                                bool& isCreated);
  bool IndexExists(TKDBTableCursor& cursor, const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                   const TKDBStringList& caseSensitivityList);
  // Whether a unique index refuses the cursor's RecordBuffer as a new row (toInsert) or as the
  // new form of the row it stands on.
  bool IsUniqueConstraintFailed(TKDBTableCursor& cursor, int32_t indexID, bool toInsert);

  // ---- rows ---------------------------------------------------------------------------------
  // The cursor's RecordBuffer becomes a row (its BLOBs stored, every index following); the
  // cursor then stands on it. False when the row store refused it.
  bool InsertRecord(TKDBTableCursor& cursor);
  // The row the cursor stands on takes RecordBuffer; false when the row has gone.
  bool UpdateRecord(TKDBTableCursor& cursor);
  // Deletes the cursor's row; the cursor moves to the next row in its order, else the prior,
  // else before the first.
  bool DeleteRecord(TKDBTableCursor& cursor);
  // A move of the cursor in its order (physical or its index), reading the row into its buffer.
  TKDBGetRecordResult GetRecordBuffer(TKDBTableCursor& cursor, TKDBGetRecordMode mode);
  // Record numbers (1-based) in the cursor's order.
  void SetRecNo(TKDBTableCursor& cursor, int64_t recNo);
  int64_t GetRecNo(TKDBTableCursor& cursor);
  int64_t GetRecordCount(TKDBTableCursor& cursor);

  // The value of a BLOB field of the cursor's row as a stream (empty when inserting or writing);
  // a written stream goes back into the row with WriteBLOBFieldToRecordBuffer and is stored
  // with the row.
  std::unique_ptr<TKDBBlobFieldStream> CreateBlobStream(TKDBTableCursor& cursor, bool toInsert, bool forRead,
                                                        int32_t fieldNo);
  void WriteBLOBFieldToRecordBuffer(TKDBTableCursor& cursor, int32_t fieldNo, TKDBBlobFieldStream& stream);
  // Releases the BLOB values a row image holds (changed ones only with force).
  void ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer, bool force);

  // Physical record numbers for record bitmaps.
  int64_t PhysicalRecNoLimit(int32_t sessionID) { return FRecordManager->PhysicalRecNoLimit(sessionID); }
  int64_t RecordIDToPhysicalRecNo(TKDBPageItemID recordID) const {
    return FRecordManager->RecordIDToPhysicalRecNo(recordID);
  }
  TKDBPageItemID PhysicalRecNoToRecordID(int64_t recNo) const { return FRecordManager->PhysicalRecNoToRecordID(recNo); }

  // Commits / drops the session's changed pages unless its transaction does that itself.
  void ApplyChanges(int32_t sessionID, bool inTransaction);
  void CancelChanges(int32_t sessionID, bool inTransaction);
  // After the session's transaction was rolled back: the table as the file holds it again.
  void Rollback(int32_t sessionID);

  // ---- what the table is made of --------------------------------------------------------------
  const std::string& TableName() const { return FTableName; }
  int32_t TableID() const { return FTableID; }
  bool Active() const { return FRecordManager != nullptr; }
  const TKDBFieldDefs& FieldDefs() const { return FFieldManager->FFieldDefs; }
  const TKDBIndexDefs& IndexDefs() const { return FIndexManager->IndexDefs(); }
  const TKDBConstraintDefs& ConstraintDefs() const { return FConstraintDefs; }
  int32_t RecordBufferSize() const;
  TKDBBaseFieldManager& FieldManager() const { return *FFieldManager; }
  TKDBIndexManager& IndexManager() const { return *FIndexManager; }
  TKDBDiskRecordManager& RecordManager() const { return *FRecordManager; }
  TKDBDiskBlobManager& BlobManager() const { return *FBlobManager; }
  TKDBMemoryPageManager& TemporaryPageManager() const { return *FTemporaryPageManager; }
  const std::vector<TKDBTableCursor*>& Cursors() const { return FCursorList; }
  // The table's internal files' start pages (locks, most-updated, metadata) while it is open.
  void InternalFilePages(int32_t& locksPageNo, int32_t& mostUpdatedPageNo, int32_t& metadataPageNo) const;

  uint16_t PageDataSize() const { return PageManager().GetPageDataSize(); }
  // The database's critical section: every operation of the table runs under it.
  std::recursive_mutex& CriticalSection() const { return CSect(); }
  // A read in a multi-user database runs under the table's ltS lock, on the table as the file
  // holds it now (BeginRead false: the lock was not granted); single-user reads need neither.
  bool BeginRead(int32_t sessionID, bool synchronizeTemporaryIndexes);
  void EndRead(int32_t sessionID);
  // A walk of one committed state: the shared lock taken and the table brought up to date once,
  // then every read of the session until EndWalk goes on under them without taking them again
  // (no commit can reach the table meanwhile). False when the lock is not granted.
  bool BeginWalk(int32_t sessionID);
  void EndWalk(int32_t sessionID);
  // The read under the lock, or refused() when the lock is not granted.
  template <typename TRead, typename TRefused>
  auto UnderReadLock(TKDBTableCursor& cursor, bool synchronizeTemporaryIndexes, TRead read, TRefused refused) {
    if (!BeginRead(cursor.SessionID, synchronizeTemporaryIndexes)) return refused();
    try {
      auto result = read();
      EndRead(cursor.SessionID);
      return result;
    } catch (...) {
      EndRead(cursor.SessionID);
      throw;
    }
  }
  // In a multi-user database: the table's counters as the file holds them now (a writer holding
  // the table's write lock before it numbers a new row).
  void ReloadSharedCounters(int32_t sessionID) {
    std::lock_guard lock(CSect());
    RefreshForMultiUser(sessionID, false);
  }

  // What the table's indexes read of it.
  const TKDBFieldDefs* KeyFieldDefs() const override;
  bool ReadRecordForKey(int32_t sessionID, const TKDBPageItemID& recordID, uint8_t* recordBuffer) override;

 private:
  std::recursive_mutex& CSect() const { return LDatabase->PageManager().CriticalSection(); }
  TKDBDiskPageManager& PageManager() const { return LDatabase->PageManager(); }
  int32_t NewObjectID() const { return PageManager().GetNextObjectID(); }

  // The managers of a table with these definitions (new object IDs already given).
  void CreateManagers(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                      const TKDBConstraintDefs& constraintDefs);
  void CreateManagersForLoading();
  void AddKeyConstraintsOfIndexes(TKDBTableMetadata& defs);
  void FreeManagers();
  void CreateTableFiles();
  void OpenTableFiles(int32_t metadataPageNo, int32_t mostUpdatedPageNo, int32_t locksPageNo);
  void CloseTableFiles();
  void DeleteTableFiles();
  void LoadMetadataFile(int32_t sessionID);
  void SaveMetadataFile(int32_t sessionID);
  // Whether the autoinc counters come from the file as well, or stay as they are in memory.
  enum class TCounters { Reload, Keep };
  void LoadMostUpdated(int32_t sessionID, TCounters counters = TCounters::Reload);
  void SaveMostUpdatedFile(int32_t sessionID);
  void LoadTable(TKDBTableCursor& cursor);
  // When the row count and the record page index disagree (or the counts cannot be read): the
  // index rebuilt from the record pages, the counts and counters stored again.
  void RepairOnOpen(TKDBTableCursor& cursor);
  // Every autoinc counter at least the highest value a row holds.
  void RaiseAutoincCountersToRows(int32_t sessionID);
  // Opens the table just for the step, with the cursor exclusive, and closes it again.
  template <typename TStep>
  void WithTableOpenExclusively(TKDBTableCursor& cursor, TStep step);
  // A cursor without a row image of the table's layout gets an empty one.
  void PrepareRecordBuffer(TKDBTableCursor& cursor) const;
  // In a multi-user database: the file put back in order if a writer died in it, the counters
  // reloaded (unless kept), and (when asked) the session's temporary indexes brought up to date.
  void RefreshForMultiUser(int32_t sessionID, bool synchronizeTemporaryIndexes,
                           TCounters counters = TCounters::Reload);
  bool UsesLocks() const;
  void NoteLockForPageCache(int32_t sessionID, TKDBLockType lockType, bool locked);
  // Takes the lock that proves how the cursor opens the table (ltX exclusive, else ltIS); 20208 /
  // 20209 when it is not granted.
  void LockTableForCursor(TKDBTableCursor& cursor);
  // The reads themselves, without the lock.
  TKDBGetRecordResult ReadRecordBuffer(TKDBTableCursor& cursor, TKDBGetRecordMode mode);
  void MoveToRecNo(TKDBTableCursor& cursor, int64_t recNo);
  int64_t RecNoOf(TKDBTableCursor& cursor);
  void CheckRowOperation(const TKDBTableCursor& cursor, const TKDBErrorCode& noRecordManager,
                         const TKDBErrorCode& noRow) const;
  // Shows or hides the cursor's changed row in its record bitmap.
  void UpdateRecordBitmap(TKDBTableCursor& cursor);
  // The row the cursor will rest on after its row is deleted.
  void FindNeighbourAfterDelete(TKDBTableCursor& cursor, TKDBPageItemID& neighbour, bool& found);
  void CommitRowChange(TKDBTableCursor& cursor);
  template <typename TChange>
  bool RunRowChange(TKDBTableCursor& cursor, TChange change);

  TKDBDiskDatabaseFiles* LDatabase;
  TKDBTableLocking* LLocking;
  std::string FTableName;
  int32_t FTableID = -1;
  bool FExclusive = false;
  std::unique_ptr<TKDBTableLocksFile> FTableLocksFile;
  std::unique_ptr<TKDBInternalDBTransactedAccessFile> FTableMetadataFile;
  std::unique_ptr<TKDBInternalDBTransactedAccessFile> FTableMostUpdatedFile;
  std::unique_ptr<TKDBMemoryPageManager> FTemporaryPageManager;
  std::unique_ptr<TKDBBaseFieldManager> FFieldManager;
  std::unique_ptr<TKDBDiskRecordManager> FRecordManager;
  std::unique_ptr<TKDBDiskBlobManager> FBlobManager;
  std::unique_ptr<TKDBIndexManager> FIndexManager;
  TKDBConstraintDefs FConstraintDefs;
  std::vector<TKDBTableCursor*> FCursorList;
  std::set<int32_t> FWalkingSessions;  // sessions between BeginWalk and EndWalk
};
