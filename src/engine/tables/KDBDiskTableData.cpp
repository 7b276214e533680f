/*
 * Runs the life of a disk table on the database's page manager: creating, opening, emptying,
 * renaming and deleting it. The table's three internal files (locks, metadata, most-updated) are
 * created or opened first. The field, record, blob and index managers are then built together,
 * because the record, blob and index managers share the page manager and the field definitions.
 * Metadata is written and read in one fixed order (fields, indexes, constraints, records, blobs),
 * and the most-updated data as fields then records. All cursors share one loaded table: the first
 * open loads it and the last close frees the managers and files.
 */
#include "engine/tables/KDBDiskTableData.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDatabaseFreeSpaceManager.h"
#include "engine/metadata/KDBTableMetadata.h"
#include "engine/streams/KDBMemoryStream.h"

namespace {

// The database's lock on its table list, held while a table is created, renamed or deleted.
class TTablesLock {
 public:
  // The lock is taken in the constructor or an exception is thrown, so a TTablesLock object exists
  // only while the list lock is held.
  explicit TTablesLock(TKDBDiskPageManager& pageManager) : FPageManager(pageManager) {
    if (!FPageManager.RetryLockWith(&TKDBDiskPageManager::LockTables))
      throw EKDBException(KDBErrDatabaseTablesLocked);
  }
  TTablesLock(const TTablesLock&) = delete;
  TTablesLock& operator=(const TTablesLock&) = delete;
  // Unlocks only when Release has not run, so an exception thrown before Release still leaves the
  // list unlocked.
  ~TTablesLock() {
    if (FHeld) FPageManager.UnlockTables();
  }
  void Release() {
    // FHeld is cleared first, so when the unlock fails and throws, the destructor does not unlock
    // a second time.
    FHeld = false;
    if (!FPageManager.UnlockTables()) throw EKDBException(KDBErrCannotUnlockDatabaseTables);
  }

 private:
  TKDBDiskPageManager& FPageManager;
  bool FHeld = true;
};

}  // namespace

TKDBDiskTableData::TKDBDiskTableData(TKDBDiskDatabaseFiles& database, std::string tableName,
                                     TKDBTableLocking* locking)
    : LDatabase(&database), LLocking(locking), FTableName(std::move(tableName)) {}

TKDBDiskTableData::~TKDBDiskTableData() = default;

// ---- managers and files ------------------------------------------------------------------------

void TKDBDiskTableData::CreateManagersForLoading() {
  // The memory page manager takes the disk pages' page and header sizes. The record and blob
  // managers take FTableID, so it must be set before this runs: LoadTable finds it in the list and
  // CreateTable draws a new one. Constraints are cleared because loading fills them from the
  // metadata.
  TKDBDiskPageManager& pages = PageManager();
  FTemporaryPageManager =
      std::make_unique<TKDBMemoryPageManager>(CSect(), pages.GetPageSize(), pages.GetPageHeaderSize());
  FFieldManager = std::make_unique<TKDBBaseFieldManager>();
  FRecordManager = std::make_unique<TKDBDiskRecordManager>(pages, FFieldManager->FFieldDefs, FTableID);
  FBlobManager = std::make_unique<TKDBDiskBlobManager>(pages, *FFieldManager, FTableID);
  // The index manager draws new object IDs from this table data through the lambda.
  FIndexManager = std::make_unique<TKDBIndexManager>(pages, *FTemporaryPageManager, *this, *FRecordManager,
                                                     [this] { return NewObjectID(); });
  FConstraintDefs.Clear();
}

void TKDBDiskTableData::CreateManagers(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                                       const TKDBConstraintDefs& constraintDefs) {
  CreateManagersForLoading();
  FFieldManager->AssignFieldDefs(fieldDefs);
  FRecordManager->Init(fieldDefs.GetMemoryRecordBufferSize(), fieldDefs.GetDiskRecordBufferSize());
  FIndexManager->CreateIndexDefs(indexDefs);
  FConstraintDefs.Assign(constraintDefs);
}

void TKDBDiskTableData::FreeManagers() {
  // The index manager is destroyed first because it was built on references to the record manager
  // and to the temporary page manager.
  FIndexManager.reset();
  FBlobManager.reset();
  FRecordManager.reset();
  FFieldManager.reset();
  FTemporaryPageManager.reset();
  FConstraintDefs.Clear();
}

void TKDBDiskTableData::CreateTableFiles() {
  TKDBDiskPageManager& pages = PageManager();
  FTableLocksFile = std::make_unique<TKDBTableLocksFile>(pages);
  // The locks file is created with room for the database's maximum session count; the two other
  // files are created under the system session.
  FTableLocksFile->CreateFile(LDatabase->MaxSessionCount());
  FTableMetadataFile = std::make_unique<TKDBInternalDBTransactedAccessFile>(pages, ptTableMetaData);
  FTableMetadataFile->CreateFile(KDBSystemSessionID);
  FTableMostUpdatedFile = std::make_unique<TKDBInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
  FTableMostUpdatedFile->CreateFile(KDBSystemSessionID);
}

// The parameters come in a different order (metadata, most-updated, locks) from the one
// InternalFilePages uses (locks, most-updated, metadata).
void TKDBDiskTableData::OpenTableFiles(int32_t metadataPageNo, int32_t mostUpdatedPageNo, int32_t locksPageNo) {
  TKDBDiskPageManager& pages = PageManager();
  FTableLocksFile = std::make_unique<TKDBTableLocksFile>(pages);
  FTableLocksFile->OpenFile(locksPageNo);
  FTableMetadataFile = std::make_unique<TKDBInternalDBTransactedAccessFile>(pages, ptTableMetaData);
  FTableMetadataFile->OpenFile(metadataPageNo);
  FTableMostUpdatedFile = std::make_unique<TKDBInternalDBTransactedAccessFile>(pages, ptTableMostUpdated);
  FTableMostUpdatedFile->OpenFile(mostUpdatedPageNo);
}

void TKDBDiskTableData::CloseTableFiles() {
  // The locking object drops the locks file before that file is destroyed.
  if (LLocking && FTableLocksFile) LLocking->ForgetLocksFile(*FTableLocksFile);
  FTableLocksFile.reset();
  FTableMetadataFile.reset();
  FTableMostUpdatedFile.reset();
}

void TKDBDiskTableData::DeleteTableFiles() {
  FTableLocksFile->DeleteFile();
  FTableMetadataFile->DeleteFile(KDBSystemSessionID, FTableMetadataFile->StartPageNo());
  FTableMostUpdatedFile->DeleteFile(KDBSystemSessionID, FTableMostUpdatedFile->StartPageNo());
}

void TKDBDiskTableData::InternalFilePages(int32_t& locksPageNo, int32_t& mostUpdatedPageNo,
                                          int32_t& metadataPageNo) const {
  locksPageNo = FTableLocksFile->StartPageNo();
  mostUpdatedPageNo = FTableMostUpdatedFile->StartPageNo();
  metadataPageNo = FTableMetadataFile->StartPageNo();
}

void TKDBDiskTableData::SaveMetadataFile(int32_t sessionID) {
  TKDBMemoryStream stream;
  // The order must match LoadMetadataFile, because the stream carries no tags between the parts.
  // The record manager's part is the root page of its record page index, so this must run after
  // that index exists.
  FFieldManager->SaveMetadata(stream);
  FIndexManager->SaveMetadata(stream);
  FConstraintDefs.SaveToStream(stream);
  FRecordManager->SaveMetadata(stream);
  FBlobManager->SaveMetadata(stream);
  constexpr uint8_t ZlibLevel = 1;
  FTableMetadataFile->WriteFile(sessionID, stream.Memory(), ZlibLevel, acaZLIB, static_cast<int32_t>(stream.Size()));
}

void TKDBDiskTableData::LoadMetadataFile(int32_t sessionID) {
  const std::vector<uint8_t> bytes = FTableMetadataFile->ReadWholeFile(sessionID, true);
  TKDBMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  FFieldManager->LoadMetadata(stream);
  FIndexManager->LoadMetadata(stream);
  FConstraintDefs.LoadFromStream(stream);
  FRecordManager->LoadMetadata(stream);
  FBlobManager->LoadMetadata(stream);
  const TKDBFieldDefs& fields = FFieldManager->FFieldDefs;
  // Init must run after loading, because the buffer sizes come from the field definitions just
  // read.
  FRecordManager->Init(fields.GetMemoryRecordBufferSize(), fields.GetDiskRecordBufferSize());
}

void TKDBDiskTableData::SaveMostUpdatedFile(int32_t sessionID) {
  std::vector<uint8_t> buffer;
  // Offset ends at the number of bytes written, which becomes the file length; the data is stored
  // uncompressed.
  int32_t offset = 0;
  FFieldManager->SaveMostUpdated(buffer, offset);
  FRecordManager->SaveMostUpdated(buffer, offset);
  FTableMostUpdatedFile->WriteFile(sessionID, buffer.data(), 0, acaNone, offset);
}

void TKDBDiskTableData::LoadMostUpdated(int32_t sessionID, TCounters counters) {
  if (!FTableMostUpdatedFile) throw EKDBException(KDBErrMostUpdatedWithoutTableList);
  const std::vector<uint8_t> buffer = FTableMostUpdatedFile->ReadWholeFile(sessionID, true);
  int32_t offset = 0;
  std::vector<int64_t> kept;
  // With Keep, the in-memory auto-increment values survive the load while all other field state
  // comes from the file: a counter at 120 in memory and 100 in the file stays 120.
  if (counters == TCounters::Keep) kept = FFieldManager->FLastAutoIncValues;
  FFieldManager->LoadMostUpdated(buffer, offset);
  if (counters == TCounters::Keep) FFieldManager->FLastAutoIncValues = std::move(kept);
  FRecordManager->LoadMostUpdated(buffer, offset);
}

int32_t TKDBDiskTableData::RecordBufferSize() const {
  // Throws for a table with no field manager or no fields; otherwise the size is the one Init gave
  // the record manager.
  if (!FFieldManager || FFieldManager->FFieldDefs.GetCount() == 0) throw EKDBException(KDBErrTableWithoutFields);
  return FRecordManager->FRecordBufferSize;
}

const TKDBFieldDefs* TKDBDiskTableData::KeyFieldDefs() const {
  return FFieldManager ? &FFieldManager->FFieldDefs : nullptr;
}

bool TKDBDiskTableData::ReadRecordForKey(int32_t sessionID, const TKDBPageItemID& recordID, uint8_t* recordBuffer) {
  TKDBNavigationInfo nav;
  nav.RecordID = recordID;
  nav.RecordBuffer = recordBuffer;
  // Any result other than grrOK, such as a row that is no longer there, makes this answer false.
  FRecordManager->GetRecordBuffer(sessionID, nav);
  return nav.GetRecordResult == grrOK;
}

// ---- the table ---------------------------------------------------------------------------------

void TKDBDiskTableData::CreateTable(TKDBTableCursor& cursor, const TKDBFieldDefs& fieldDefs,
                                    const TKDBIndexDefs& indexDefs, const TKDBConstraintDefs& constraintDefs) {
  std::lock_guard lock(CSect());
  if (fieldDefs.GetCount() == 0) throw EKDBException(KDBErrCreateTableWithoutFields);
  FTableName = cursor.TableName;
  // The ID must exist before CreateManagers, because the record and blob managers take it.
  FTableID = NewObjectID();
  // The list lock is taken only after the ID is drawn, and it is released only after the changes
  // are applied.
  TTablesLock tablesLock(PageManager());
  try {
    TKDBTableMetadata defs;
    defs.FTableName = FTableName;
    defs.CreateTableDefs(fieldDefs, indexDefs, constraintDefs, [this] { return NewObjectID(); },
                         KDBErrDiskTableConstraintNotImplemented);
    AddKeyConstraintsOfIndexes(defs);
    CreateTableFiles();
    CreateManagers(defs.FFieldDefs, defs.FIndexDefs, defs.FConstraintDefs);
    // The metadata is saved only after the record page index, the blob page index and the indexes
    // exist, because it stores their roots.
    SaveMostUpdatedFile(KDBSystemSessionID);
    FRecordManager->CreateRecordPageIndex(KDBSystemSessionID);
    if (FFieldManager->BlobFieldsPresent()) FBlobManager->CreateBlobPageIndex(KDBSystemSessionID);
    FIndexManager->CreateIndexesByIndexDefs(KDBSystemSessionID);
    SaveMetadataFile(KDBSystemSessionID);
    int32_t locks = -1, mostUpdated = -1, metadata = -1;
    InternalFilePages(locks, mostUpdated, metadata);
    // The list entry holds the start pages of the three files, so it can be written only after the
    // files exist.
    LDatabase->AddTableToList(KDBSystemSessionID, FTableID, FTableName, locks, mostUpdated, metadata);
    PageManager().ApplyChanges(KDBSystemSessionID);
  } catch (...) {
    PageManager().CancelChanges(KDBSystemSessionID);
    FreeManagers();
    CloseTableFiles();
    throw;
  }
  // The new table is open in no cursor, so its managers and files are freed on success as well.
  FreeManagers();
  CloseTableFiles();
  tablesLock.Release();
}

// A unique or primary index brings its constraint, as one added to the table later does: without
// it nothing would keep a second row with the same key out of the index.
void TKDBDiskTableData::AddKeyConstraintsOfIndexes(TKDBTableMetadata& defs) {
  auto hasConstraint = [&](int32_t indexID) {
    // Looks for a unique constraint that is linked to this index through its object ID.
    for (int32_t i = 0; i < defs.FConstraintDefs.GetCount(); ++i)
      if (const auto* key = dynamic_cast<const TKDBConstraintDefUnique*>(defs.FConstraintDefs.GetConstraintDef(i)))
        if (key->FIndexObjectID == indexID) return true;
    return false;
  };
  for (int32_t i = 0; i < defs.FIndexDefs.GetCount(); ++i) {
    const TKDBIndexDef& index = *defs.FIndexDefs.GetIndexDef(i);
    // Temporary indexes get no constraint.
    if (!index.FTemporary && !hasConstraint(index.FObjectID))
      defs.AddConstraintFromIndex(index, [this] { return NewObjectID(); });
  }
}

void TKDBDiskTableData::LoadTable(TKDBTableCursor& cursor) {
  int32_t locks = -1, mostUpdated = -1, metadata = -1;
  // Looks up the table by name and fills in FTableID and the three start pages.
  LDatabase->FindTableInList(cursor.SessionID, FTableName, FTableID, locks, mostUpdated, metadata);
  try {
    OpenTableFiles(metadata, mostUpdated, locks);
    CreateManagersForLoading();
    LoadMetadataFile(cursor.SessionID);
    TKDBDiskPageManager& pages = PageManager();
    const auto* freeSpace = dynamic_cast<const TKDBDatabaseFreeSpaceManager*>(pages.FreeSpaceManager());
    // Any record page is accepted when the file's version is older than KDBFirstRepairFreeVersion,
    // or when the free-space manager suppresses header errors. For another kind of manager the
    // cast gives null, and then only the version decides.
    FRecordManager->SetAcceptAnyRecordPage(pages.GetDBHeader().Version < KDBFirstRepairFreeVersion ||
                                           (freeSpace && freeSpace->GetSuppressDBHeaderErrors()));
    // A repairing cursor goes through RepairOnOpen, which loads the most-updated data itself.
    if (cursor.Repairing) RepairOnOpen(cursor);
    else LoadMostUpdated(cursor.SessionID);
  } catch (...) {
    FreeManagers();
    CloseTableFiles();
    throw;
  }
  // FExclusive is set only after the load has succeeded.
  FExclusive = cursor.Exclusive;
}

void TKDBDiskTableData::RepairOnOpen(TKDBTableCursor& cursor) {
  const int32_t session = cursor.SessionID;
  try {
    // A normal load that passes index validation ends the repair; any EKDBException from either
    // step falls through to the rebuild.
    LoadMostUpdated(session);
    FRecordManager->ValidateRecordPageIndex(session);
    return;
  } catch (const EKDBException&) {
  }
  // When the disk image of a row is as large as a page's data area or larger, the table is refused
  // here and not rebuilt.
  if (FFieldManager->FFieldDefs.GetDiskRecordBufferSize() >= PageManager().GetPageDataSize())
    throw EKDBException(KDBErrRepairLargeTable, {FTableName});
  auto* freeSpace = dynamic_cast<TKDBDatabaseFreeSpaceManager*>(PageManager().FreeSpaceManager());
  try {
    FRecordManager->RebuildRecordPageIndex(session, PageManager().GetPageCount(), [freeSpace](int32_t pageNo) {
      // Without a free-space manager, every page counts as in use.
      return !freeSpace || freeSpace->GetPageUsageFromPFS(pageNo);
    });
    // The rebuilt index gets a new root, so the metadata is written again, and the header of the
    // most-updated file is reset before that data is rewritten. All of this is applied outside any
    // transaction, or cancelled on failure.
    RaiseAutoincCountersToRows(session);
    SaveMetadataFile(session);
    FTableMostUpdatedFile->InitFileHeader(session);
    SaveMostUpdatedFile(session);
    ApplyChanges(session, false);
  } catch (...) {
    CancelChanges(session, false);
    throw;
  }
}

void TKDBDiskTableData::RaiseAutoincCountersToRows(int32_t sessionID) {
  // Passes each row to ApplyAutoincsToRecordBuffer with a throwaway sequence-values object; only
  // the changes to the field manager's state are kept.
  TKDBSequenceValues scratch;
  FRecordManager->ForEachRecord(sessionID, [&](uint8_t* row, TKDBPageItemID) {
    FFieldManager->ApplyAutoincsToRecordBuffer(scratch, row);
  });
}

void TKDBDiskTableData::OpenTable(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  // An exclusive open is refused while other cursors hold a table that was not opened exclusively;
  // a non-exclusive open of an exclusive table is not refused here.
  if (!FCursorList.empty() && cursor.Exclusive && !FExclusive)
    throw EKDBException(KDBErrTableOpenByOtherCursors, {FTableName});
  if (FCursorList.empty()) LoadTable(cursor);
  // The cursor is listed before locking, so a failed lock removes it again and, when it was the
  // only cursor, frees what LoadTable built.
  FCursorList.push_back(&cursor);
  try {
    LockTableForCursor(cursor);
  } catch (...) {
    FCursorList.pop_back();
    if (FCursorList.empty()) {
      FreeManagers();
      CloseTableFiles();
    }
    throw;
  }
}

void TKDBDiskTableData::LockTableForCursor(TKDBTableCursor& cursor) {
  constexpr int32_t KOpenLockDelayMs = 100;
  constexpr int32_t KOpenLockTries = 50;
  // Up to 50 tries 100 ms apart, about 5 s in all: an ltX lock for an exclusive cursor and ltIS
  // otherwise.
  if (LockTable(cursor.SessionID, cursor.Exclusive ? ltX : ltIS, true, KOpenLockDelayMs, KOpenLockTries)) return;
  if (cursor.Exclusive) throw EKDBException(KDBErrTableOpenByAnotherUser, {FTableName});
  throw EKDBException(KDBErrTableLocked, {FTableName});
}

void TKDBDiskTableData::CloseTable(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  const auto found = std::find(FCursorList.begin(), FCursorList.end(), &cursor);
  if (found == FCursorList.end()) return;
  // Blobs that the cursor's record buffer refers to are cleared while the managers still exist.
  if (Active() && !cursor.RecordBuffer.empty()) FBlobManager->ClearBlobsInRecordBuffer(cursor.RecordBuffer.data(), true);
  FCursorList.erase(found);
  // The lock is released in the same mode that was taken when the cursor opened.
  UnlockTable(cursor.SessionID, cursor.Exclusive ? ltX : ltIS, false, true);
  if (!FCursorList.empty()) return;
  FreeManagers();
  CloseTableFiles();
}

template <typename TStep>
void TKDBDiskTableData::WithTableOpenExclusively(TKDBTableCursor& cursor, TStep step) {
  // A cursor that is already open must be the only one, and then the step runs as it is. Otherwise
  // the table is opened exclusively, the step runs and the table is closed again, and the cursor's
  // Exclusive flag is restored on both paths.
  const bool wasOpen = std::find(FCursorList.begin(), FCursorList.end(), &cursor) != FCursorList.end();
  if (wasOpen) {
    if (FCursorList.size() > 1) throw EKDBException(KDBErrTableOpenByOtherCursors, {FTableName});
    return step();
  }
  const bool exclusive = cursor.Exclusive;
  cursor.Exclusive = true;
  try {
    OpenTable(cursor);
    step();
  } catch (...) {
    CloseTable(cursor);
    cursor.Exclusive = exclusive;
    throw;
  }
  CloseTable(cursor);
  cursor.Exclusive = exclusive;
}

void TKDBDiskTableData::EmptyTable(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  WithTableOpenExclusively(cursor, [&] {
    const int32_t session = cursor.SessionID;
    try {
      // Counters are reset first, then indexes, blobs and rows are emptied. The blob manager is
      // given the record manager and runs before the rows are emptied. Last, the most-updated data
      // is saved so the file matches the empty table.
      FFieldManager->InitLastAutoIncValues();
      FIndexManager->EmptyAllIndexes(session);
      FBlobManager->Empty(session, *FRecordManager);
      FRecordManager->Empty(session);
      SaveMostUpdatedFile(session);
      ApplyChanges(session, cursor.InTransaction);
    } catch (...) {
      CancelChanges(session, cursor.InTransaction);
      throw;
    }
  });
}

void TKDBDiskTableData::RenameTable(const std::string& newTableName, TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  if (!FCursorList.empty()) throw EKDBException(KDBErrRenameOpenTable, {FTableName});
  TTablesLock tablesLock(PageManager());
  try {
    // Opening exclusively with an empty step takes and then drops an ltX lock on the table, so no
    // other holder can remain when the list entry is renamed.
    WithTableOpenExclusively(cursor, [] {});
    LDatabase->RenameTableInList(KDBSystemSessionID, FTableName, newTableName);
    PageManager().ApplyChanges(KDBSystemSessionID);
  } catch (...) {
    PageManager().CancelChanges(KDBSystemSessionID);
    throw;
  }
  // The name in memory changes only after the list change has been applied.
  FTableName = newTableName;
  tablesLock.Release();
}

void TKDBDiskTableData::DeleteTable(TKDBTableCursor& cursor, bool designMode) {
  std::lock_guard lock(CSect());
  const bool othersOpen = std::any_of(FCursorList.begin(), FCursorList.end(),
                                      [&](const TKDBTableCursor* open) { return open != &cursor; });
  // In design mode the table is deleted even though other cursors have it open.
  if (othersOpen && !designMode) throw EKDBException(KDBErrDeleteOpenTable, {FTableName});
  TTablesLock tablesLock(PageManager());
  try {
    WithTableOpenExclusively(cursor, [&] {
      FIndexManager->DropAllIndexes(KDBSystemSessionID);
      FBlobManager->Delete(KDBSystemSessionID, *FRecordManager);
      FRecordManager->Delete(KDBSystemSessionID);
      // The exclusive lock is given up before the files go, because the locks file is among them.
      UnlockTable(cursor.SessionID, ltX, true, true);
      DeleteTableFiles();
    });
    LDatabase->RemoveTableFromList(KDBSystemSessionID, FTableName);
    PageManager().ApplyChanges(KDBSystemSessionID);
  } catch (...) {
    PageManager().CancelChanges(KDBSystemSessionID);
    throw;
  }
  tablesLock.Release();
}

void TKDBDiskTableData::RenameField(TKDBTableCursor& cursor, const std::string& fieldName,
                                    const std::string& newFieldName) {
  std::lock_guard lock(CSect());
  TKDBFieldDefs& fields = FFieldManager->FFieldDefs;
  TKDBFieldDef* field = fields.GetFieldDefByName(fieldName);
  if (!field) throw EKDBException(KDBErrRenameMissingField, {fieldName});
  if (fields.GetFieldDefByName(newFieldName)) throw EKDBException(KDBErrRenameToExistingField, {fieldName, newFieldName});
  // The new name is cut to KDBMaxTableNameLength characters, and the index manager gets the old
  // name and the stored new one.
  field->FName = newFieldName.substr(0, KDBMaxTableNameLength);
  FIndexManager->RenameField(fieldName, field->FName);
  try {
    SaveMetadataFile(cursor.SessionID);
    ApplyChanges(cursor.SessionID, cursor.InTransaction);
  } catch (...) {
    CancelChanges(cursor.SessionID, cursor.InTransaction);
    throw;
  }
}

// ---- changes -----------------------------------------------------------------------------------

void TKDBDiskTableData::ApplyChanges(int32_t sessionID, bool inTransaction) {
  std::lock_guard lock(CSect());
  // Inside a transaction the disk page changes stay pending; the temporary pages are applied
  // either way.
  if (!inTransaction) PageManager().ApplyChanges(sessionID);
  if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(sessionID);
}

void TKDBDiskTableData::CancelChanges(int32_t sessionID, bool inTransaction) {
  std::lock_guard lock(CSect());
  // Inside a transaction the disk page changes are left for the transaction to settle.
  if (!inTransaction) PageManager().CancelChanges(sessionID);
  if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(sessionID);
  // What this table keeps in memory follows the file again.
  if (Active() && !inTransaction) LoadMostUpdated(sessionID);
}

void TKDBDiskTableData::Rollback(int32_t sessionID) {
  std::lock_guard lock(CSect());
  if (!Active()) return;
  // Reloads the most-updated state from the file, drops the pending temporary pages, then rebuilds
  // the temporary indexes and applies the result.
  LoadMostUpdated(sessionID);
  FTemporaryPageManager->CancelChanges(sessionID);
  FIndexManager->RebuildTemporaryIndexes(sessionID);
  FTemporaryPageManager->ApplyChanges(sessionID);
}
