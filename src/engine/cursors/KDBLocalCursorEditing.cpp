// The local cursor: inserting, editing, posting, cancelling and deleting rows, with the locks a
// multi-user database needs, the constraint checks, BLOB streams and batches.
//
// A multi-user edit holds the table's ltSIRW lock (ltXIRW in a transaction) and the row's lock
// from the edit until the post or cancel that ends it; a post takes ltRW (ltXIRW) for the write
// itself. Waiting for a lock never holds the database's critical section: other threads of the
// process go on meanwhile.

#include <chrono>
#include <thread>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBConstraintManager.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/sessions/KDBLocalSession.h"

namespace {

// Codes left in FErrorCode.
constexpr int32_t KInsertRefused = -1;
constexpr int32_t KUpdateRefused = -2;
constexpr int32_t KDeleteRefused = -3;
constexpr int32_t KUpdatedRowChanged = -4;
constexpr int32_t KDeletedRowChanged = -5;
constexpr int32_t KUpdatedRowGone = -6;
constexpr int32_t KDeletedRowGone = -7;
// KPostCheckFailed marks a failure in the autoinc or constraint step, before anything is written;
// InternalPost keeps an update's edit locks for it, so the row can be corrected and posted again.
constexpr int32_t KPostCheckFailed = -8;
// Temporary tables take no edit or delete: InternalEdit and InternalDelete leave these codes and
// go no further.
constexpr int32_t KTemporaryUpdate = -9;
constexpr int32_t KTemporaryDelete = -10;
// These two are left when the tries for the row lock or the table lock run out.
constexpr int32_t KRecordLocked = -12;
constexpr int32_t KTableLocked = -13;

// Tries and delays (milliseconds) of the locks.
constexpr int32_t KEditTableTries = 900;
constexpr int32_t KEditTableDelay = 100;
constexpr int32_t KRowTries = 15;
constexpr int32_t KRowDelay = 100;
// WaitForTableLock sleeps between tries, so a post waits at most about 2249 × 40 ms ≈ 90 s, and a
// delete 899 × 100 ms ≈ 90 s, before it gives KTableLocked.
constexpr int32_t KPostTries = 2250;
constexpr int32_t KPostSleep = 40;
constexpr int32_t KDeleteTries = 900;
constexpr int32_t KDeleteSleep = 100;
constexpr int32_t KBlobReadTries = 2250;
constexpr int32_t KBlobReadDelay = 40;

}  // namespace

// Locks between processes are needed only in a multi-user session on a non-temporary table; every
// lock and unlock step below is guarded by this test.
bool TKDBLocalCursor::MultiUserDiskTable() const { return LSession->FMultiUser && !Temporary; }

// Replaces the image with a fresh record buffer; only an insert into a non-temporary table gets
// default values, and that needs the table data and so the database lock.
void TKDBLocalCursor::InternalInitRecord(std::vector<uint8_t>& recordBuffer, bool insertMode) {
  recordBuffer = NewRecordBuffer();
  if (insertMode && !Temporary) {
    std::lock_guard lock(DatabaseLock());
    TableData().FieldManager().ApplyDefaultValuesToRecordBuffer(*LSession, recordBuffer.data());
  }
}

// Each attempt asks the table once, with no wait of its own, holding the database lock only for
// that try; the sleep before it runs without the lock. The first try is immediate, so with tries 0
// the result is false.
bool TKDBLocalCursor::WaitForTableLock(TKDBLockType lockType, int32_t tries, int32_t sleepMs) {
  for (int32_t attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    std::lock_guard lock(DatabaseLock());
    if (TableData().LockTable(SessionID, lockType, true, 0, 1)) return true;
  }
  return false;
}

// ---- edit ----------------------------------------------------------------------------------------

void TKDBLocalCursor::InternalEdit() {
  CheckOpen();
  FErrorCode = 0;
  // SessionID and InTransaction must be current before the lock type is chosen below.
  SyncWithSession();
  if (Temporary) {
    FErrorCode = KTemporaryUpdate;
    return;
  }
  std::lock_guard lock(DatabaseLock());
  TKDBDiskTableData& table = TableData();
  const TKDBLockType tableLock = InTransaction ? ltXIRW : ltSIRW;
  if (MultiUserDiskTable()) {
    // The table lock comes first, then the row lock; when the row lock is refused the table lock
    // is given back, so a failed edit holds nothing.
    if (!table.LockTable(SessionID, tableLock, true, KEditTableDelay, KEditTableTries)) {
      FErrorCode = KTableLocked;
      return;
    }
    if (!table.LockRecord(SessionID, KRowDelay, KRowTries, RecordID)) {
      table.UnlockTable(SessionID, tableLock, false, false);
      FErrorCode = KRecordLocked;
      return;
    }
  }
  std::vector<uint8_t> stored(RecordBuffer.size());
  // The row is read again from the file and compared with the cursor's image: a row deleted
  // meanwhile gives KUpdatedRowGone, a row changed meanwhile gives KUpdatedRowChanged, so the edit
  // starts from what the file holds now.
  const bool read = ReadStoredRow(RecordID, stored.data());
  if (!read) FErrorCode = KUpdatedRowGone;
  else if (!table.FieldManager().CompareRecordBuffers(stored.data(), RecordBuffer.data())) FErrorCode = KUpdatedRowChanged;
  // On any failure both locks taken above are released; only a successful edit keeps them until
  // the post or cancel that ends it.
  if (FErrorCode != 0) {
    if (MultiUserDiskTable()) {
      table.UnlockRecord(SessionID, RecordID);
      table.UnlockTable(SessionID, tableLock, false, false);
    }
    return;
  }
  // The image at edit time is kept: PostUpdate compares the stored row with it, and InternalCancel
  // restores it.
  FEditRecordBuffer = RecordBuffer;
}

void TKDBLocalCursor::ReleaseEditLocks() {
  if (!MultiUserDiskTable()) return;
  TKDBDiskTableData& table = TableData();
  // The row is unlocked through the current RecordID, so the cursor must still be on the edited
  // row when this runs.
  table.UnlockRecord(SessionID, RecordID);
  table.UnlockTable(SessionID, ltSIRW, false, InTransaction);
}

// ---- post ----------------------------------------------------------------------------------------

// A row change the table refuses or fails (the disk full, say) leaves the code of its kind and,
// when the table raised, the cause as the message; the table has undone the change already.
void TKDBLocalCursor::RunPostChange(int32_t refusedCode, const std::function<bool()>& change) {
  const TKDBPageManager& pages = LSession->DatabaseData().Files().PageManager();
  // The session's page change count before the change tells afterwards whether a failed change had
  // already touched pages.
  const int64_t changesBefore = pages.ChangeCount(SessionID);
  try {
    // True is success and leaves FErrorCode at 0; false or an EKDBException leaves refusedCode,
    // while any other exception type passes to the caller.
    if (change()) return;
    FErrorCode = refusedCode;
  } catch (const EKDBException& e) {
    FErrorCode = refusedCode;
    FErrorMessage = e.what();
  }
  // Example: in a transaction the count is 10 before the change and 12 after a failure, so the
  // session rolls back; with the count still 10, or outside a transaction, nothing more is done.
  if (!InTransaction || pages.ChangeCount(SessionID) == changesBefore) return;
  LSession->Rollback();
  // The cursor's flag is cleared to match the session, which no longer has a transaction.
  InTransaction = false;
  FErrorMessage += std::string(FErrorMessage.empty() ? "" : "; ") +
                   "the row could not be taken out of the transaction alone, so the whole transaction was rolled back";
}

void TKDBLocalCursor::PostInsert() {
  // The table takes the whole cursor and inserts its current image.
  RunPostChange(KInsertRefused, [this] { return TableData().InsertRecord(*this); });
}

void TKDBLocalCursor::PostUpdate() {
  TKDBDiskTableData& table = TableData();
  // The stored row is compared with the image at edit time, not with RecordBuffer, which now holds
  // the new values; an empty FEditRecordBuffer, when no edit ran, skips the comparison.
  std::vector<uint8_t> stored(RecordBuffer.size());
  const bool read = ReadStoredRow(RecordID, stored.data());
  if (!read) FErrorCode = KUpdatedRowGone;
  else if (!FEditRecordBuffer.empty() && !table.FieldManager().CompareRecordBuffers(stored.data(), FEditRecordBuffer.data()))
    FErrorCode = KUpdatedRowChanged;
  else RunPostChange(KUpdateRefused, [&] { return table.UpdateRecord(*this); });
}

void TKDBLocalCursor::InternalPost(bool toInsert) {
  CheckOpen();
  FErrorCode = 0;
  FErrorMessage.clear();
  SyncWithSession();
  // The batch mode set by BeginBatchUpdate is handed on through InBatchUpdate before any write.
  InBatchUpdate = FBatchUpdate;
  const TKDBLockType postLock = InTransaction ? ltXIRW : ltRW;
  // The write lock is waited for before the database lock is taken, so other threads of the
  // process go on during the wait.
  if (MultiUserDiskTable() && !WaitForTableLock(postLock, KPostTries, KPostSleep)) {
    FErrorCode = KTableLocked;
    return;
  }
  std::lock_guard lock(DatabaseLock());
  TKDBDiskTableData& table = TableData();
  try {
    if (toInsert) {
      // For an insert the table's counters are reloaded before the autoinc values are written into
      // the image.
      table.ReloadSharedCounters(SessionID);
      table.FieldManager().ApplyAutoincsToRecordBuffer(*LSession, RecordBuffer.data());
    }
    // Constraints are checked only on non-temporary tables; any std::exception from these steps
    // becomes KPostCheckFailed with its text, and nothing is written.
    if (!Temporary) TKDBBaseConstraintManager(table, FConstraintDefs, FFieldDefs).CheckConstraints(*this, toInsert, true);
  } catch (const std::exception& e) {
    FErrorCode = KPostCheckFailed;
    FErrorMessage = e.what();
  }
  if (FErrorCode == 0) {
    // Writing BLOB streams are dropped before the write; streams opened only for reading stay
    // open.
    ClearBLOBStreams(true);
    if (toInsert) PostInsert();
    else PostUpdate();
  }
  // An insert took no edit locks; an update gives its edit locks back, except after a failed
  // check.
  if (!toInsert && FErrorCode != KPostCheckFailed) ReleaseEditLocks();
  // Outside a transaction the post's ltRW is released here; inside one it is kept.
  if (MultiUserDiskTable() && !InTransaction) table.UnlockTable(SessionID, ltRW, false, true);
  // On failure the image from edit time is kept, so a later cancel can still restore it.
  if (FErrorCode == 0) FEditRecordBuffer.clear();
}

// ---- cancel and delete ----------------------------------------------------------------------------

void TKDBLocalCursor::InternalCancel(bool toInsert) {
  CheckOpen();
  FErrorCode = 0;
  SyncWithSession();
  std::lock_guard lock(DatabaseLock());
  ClearBLOBStreams(true);
  // BLOB fields in the image are cleared as well; the flag tells the table whether the image is a
  // new row.
  TableData().ClearBLOBFieldsInRecordBuffer(RecordBuffer.data(), toInsert);
  if (!toInsert) {
    ReleaseEditLocks();
    // Cancelling an update restores the image from edit time, undoing field values that were never
    // posted.
    if (!FEditRecordBuffer.empty()) RecordBuffer = FEditRecordBuffer;
  }
  FEditRecordBuffer.clear();
}

void TKDBLocalCursor::InternalDelete() {
  CheckOpen();
  FErrorCode = 0;
  SyncWithSession();
  InBatchUpdate = FBatchUpdate;
  // A delete takes no edit lock: it waits for the write lock without the database lock, then tries
  // the row lock under it.
  const TKDBLockType tableLock = InTransaction ? ltXIRW : ltRW;
  if (MultiUserDiskTable()) {
    if (!WaitForTableLock(tableLock, KDeleteTries, KDeleteSleep)) {
      FErrorCode = KTableLocked;
      return;
    }
    std::lock_guard lock(DatabaseLock());
    if (!TableData().LockRecord(SessionID, KRowDelay, KRowTries, RecordID)) {
      TableData().UnlockTable(SessionID, tableLock, false, false);
      FErrorCode = KRecordLocked;
      return;
    }
  }
  std::lock_guard lock(DatabaseLock());
  TKDBDiskTableData& table = TableData();
  // The deleted row's ID is kept for the unlock at the end, so the row locked above is the one
  // released.
  const TKDBPageItemID deleted = RecordID;
  if (Temporary) {
    FErrorCode = KTemporaryDelete;
  } else {
    std::vector<uint8_t> stored(RecordBuffer.size());
    // As in InternalEdit, a row gone or changed since the cursor read it is not deleted.
    const bool read = ReadStoredRow(RecordID, stored.data());
    if (!read) FErrorCode = KDeletedRowGone;
    else if (!table.FieldManager().CompareRecordBuffers(stored.data(), RecordBuffer.data())) FErrorCode = KDeletedRowChanged;
    else if (!table.DeleteRecord(*this)) FErrorCode = KDeleteRefused;
  }
  if (MultiUserDiskTable()) {
    table.UnlockRecord(SessionID, deleted);
    // Inside a transaction the table lock stays until the transaction ends.
    if (!InTransaction) table.UnlockTable(SessionID, ltRW, false, true);
  }
}

bool TKDBLocalCursor::CheckConstraints(bool toInsert) {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // Checks without writing; the result is returned and FErrorCode is left as it is.
  return TKDBBaseConstraintManager(TableData(), FConstraintDefs, FFieldDefs).CheckConstraints(*this, toInsert, false);
}

int64_t TKDBLocalCursor::LastAutoincValue(int32_t fieldNo) {
  std::lock_guard lock(DatabaseLock());
  return TableData().FieldManager().GetLastAutoinc(*LSession, fieldNo);
}

// ---- batches -------------------------------------------------------------------------------------

void TKDBLocalCursor::BeginBatchUpdate() {
  SyncWithSession();
  // A batch begins only outside a transaction; inside one, the call does nothing.
  if (!InTransaction) FBatchUpdate = true;
}

void TKDBLocalCursor::EndBatchUpdate() {
  SyncWithSession();
  if (InTransaction || !FBatchUpdate) return;
  FBatchUpdate = InBatchUpdate = false;
  // The flags are cleared first, then the table applies the changes collected for this session.
  TableData().ApplyChanges(SessionID, false);
}

void TKDBLocalCursor::CancelBatchUpdate() {
  SyncWithSession();
  if (InTransaction || !FBatchUpdate) return;
  FBatchUpdate = InBatchUpdate = false;
  // Cancelling drops the collected changes and rolls the table back for this session.
  TableData().CancelChanges(SessionID, false);
  TableData().Rollback(SessionID);
}

// ---- field values and BLOB streams ------------------------------------------------------------------

void TKDBLocalCursor::CopyFieldValue(int32_t srcFieldNo, bool directAccess, int32_t destFieldNo,
                                     TKDBCursor& destCursor) {
  // The source counts all fields with directAccess and only visible fields without it; the
  // destination always counts visible fields. Example: with 5 fields of which 3 are visible,
  // srcFieldNo 4 passes only with directAccess.
  const int32_t srcCount = directAccess ? FFieldDefs.GetCount() : FVisibleFieldDefs.GetCount();
  if (srcFieldNo < 0 || srcFieldNo >= srcCount) throw EKDBException(KDBErrCopyFieldSourceNumber, {srcFieldNo, srcCount});
  const int32_t destCount = destCursor.FVisibleFieldDefs.GetCount();
  if (destFieldNo < 0 || destFieldNo >= destCount)
    throw EKDBException(KDBErrCopyFieldDestinationNumber, {destFieldNo, destCount});
  TKDBVariant value;
  GetFieldValue(value, srcFieldNo, directAccess);
  destCursor.SetFieldValue(value, destFieldNo, false);
}

TKDBLocalBLOBStream* TKDBLocalCursor::InternalCreateBlobStream(bool toInsert, bool toEdit, int32_t fieldNo,
                                                               TKDBBLOBOpenMode openMode, bool canDoGetRecordBuffer) {
  CheckOpen();
  SyncWithSession();
  std::lock_guard lock(DatabaseLock());
  TKDBDiskTableData& table = TableData();
  if (MultiUserDiskTable()) {
    // In a multi-user session the stream is prepared under the shared lock; nullptr is returned
    // when the lock is not granted.
    if (!table.LockTable(SessionID, ltS, true, KBlobReadDelay, KBlobReadTries)) return nullptr;
    bool read = true;
    // A plain read with no stream open yet refreshes the image from the file first, so its BLOB
    // references match the stored row; a row that is gone gives nullptr.
    if (!toInsert && !toEdit && canDoGetRecordBuffer && FBLOBStreams.empty()) {
      table.ReloadSharedCounters(SessionID);
      read = ReadRow(RecordID, RecordBuffer.data());
    }
    table.UnlockTable(SessionID, ltS, false, true);
    if (!read) return nullptr;
  }
  if (fieldNo < 0 || fieldNo >= FVisibleFieldDefs.GetCount())
    throw EKDBException(KDBErrBlobStreamFieldNumber, {fieldNo, FVisibleFieldDefs.GetCount()});
  // Visible field numbers map to physical ones through FFieldNoReference, and streams are kept by
  // physical number.
  const int32_t physical = FVisibleFieldDefs.GetFieldDef(fieldNo)->FFieldNoReference;
  // Only one writing stream per field is allowed; streams that only read can be opened any number
  // of times.
  if (openMode != bomRead)
    for (const auto& open : FBLOBStreams)
      if (open->FFieldNo == physical && open->OpenedForWriting())
        throw EKDBException(KDBErrBlobFieldAlreadyOpened, {fieldNo, FVisibleFieldDefs.GetFieldDef(fieldNo)->FName});
  auto value = table.CreateBlobStream(*this, toInsert, openMode != bomWrite, physical);
  FBLOBStreams.push_back(std::make_unique<TKDBLocalBLOBStream>(*this, physical, openMode, std::move(value)));
  return FBLOBStreams.back().get();
}

void TKDBLocalCursor::InternalCloseBLOB(int32_t fieldNo) {
  if (fieldNo < 0 || fieldNo >= FVisibleFieldDefs.GetCount())
    throw EKDBException(KDBErrCloseBlobFieldNumber, {fieldNo, FVisibleFieldDefs.GetCount()});
  std::lock_guard lock(DatabaseLock());
  const int32_t physical = FVisibleFieldDefs.GetFieldDef(fieldNo)->FFieldNoReference;
  // Every stream of the field is removed; a modified writing stream first writes its value into
  // the record image.
  std::erase_if(FBLOBStreams, [&](std::unique_ptr<TKDBLocalBLOBStream>& stream) {
    if (stream->FFieldNo != physical) return false;
    if (stream->OpenedForWriting() && stream->FModified)
      TableData().WriteBLOBFieldToRecordBuffer(*this, physical, stream->Value());
    return true;
  });
}

void TKDBLocalCursor::ClearBLOBStreams(bool writeOnly) {
  std::erase_if(FBLOBStreams, [&](const std::unique_ptr<TKDBLocalBLOBStream>& stream) {
    // With writeOnly false every stream goes; otherwise only writing streams do.
    return !writeOnly || stream->OpenedForWriting();
  });
}
