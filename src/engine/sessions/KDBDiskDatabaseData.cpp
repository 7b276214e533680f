/*
 * Ties an open database file to the sessions of this process that use it. ConnectSession takes a
 * session slot from the files, and the first session also creates the lock manager and fixes
 * whether the database is multi-user; later sessions only get a slot and their ID.
 * DisconnectSession rolls back a transaction the session left open and gives back its locks. With
 * the last session, the tables and the lock manager go. Every public method runs under FCSect, the
 * recursive mutex also handed to the files and the lock manager. A multi-user commit takes ltRW
 * locks before writing and clears the transaction's locks after.
 */
#include "engine/sessions/KDBDiskDatabaseData.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDatabaseFreeSpaceManager.h"
#include "engine/sessions/KDBBaseSession.h"

TKDBDiskDatabaseData::TKDBDiskDatabaseData(const std::string& fileName, const TKDBDatabaseOpenOptions& options)
    : FOptions(options), FFiles(FCSect, fileName, options) {
  FDatabaseName = fileName;
  // This is only the requested mode: ConnectSession replaces it with what the files report once a
  // session is connected.
  FReadOnly = options.ReadOnly;
}

TKDBDiskDatabaseData::~TKDBDiskDatabaseData() { CloseTables(); }

// Single-user sessions all have ID 0: two of them would share their changed pages (one seeing,
// committing or losing what the other has not committed), so a second one is refused.
void TKDBDiskDatabaseData::ConnectSession(TKDBBaseSession& session) {
  std::lock_guard lock(FCSect);
  // The first session is always accepted. A later one is refused only when both the database and
  // the new session are single-user; for example, two single-user sessions in a row raise on the
  // second.
  if (!FSessionList.empty() && !FMultiUser && !session.FMultiUser)
    throw EKDBException(KDBErrSecondSingleUserSession, {session.FDatabaseFileName});
  bool multiUser = session.FMultiUser;
  bool repairNeeded = false;
  // The files may change multiUser and repairNeeded. The session takes those values, not the ones
  // it asked for.
  const int32_t sessionID = FFiles.ConnectSession(multiUser, repairNeeded);
  // Only the first session creates the manager, so FMultiUser is fixed by it until the last
  // session closes the tables.
  if (!FLockManager) {
    FLockManager = std::make_unique<TKDBDatabaseTableLockManager>(FFiles.PageManager(), FFiles.MaxSessionCount(), FCSect);
    FMultiUser = multiUser;
    // A suppress setting made before any session connected is applied here, now that the files are
    // open.
    ApplySuppressDBHeaderErrors();
  }
  FReadOnly = FFiles.ReadOnly();
  FSessionList.push_back(&session);
  session.FSessionID = sessionID;
  session.FMultiUser = multiUser;
  // The repair flag only accumulates: a clean connect never clears a flag set earlier.
  session.FRepairNeeded = session.FRepairNeeded || repairNeeded;
  session.FReadOnly = FReadOnly;
}

void TKDBDiskDatabaseData::DisconnectSession(TKDBBaseSession& session) {
  std::lock_guard lock(FCSect);
  const auto found = std::find(FSessionList.begin(), FSessionList.end(), &session);
  if (found == FSessionList.end()) return;
  // The rollback runs while the session still has its ID and is still listed, so its transaction
  // locks and page changes can be found by that ID.
  if (session.FInTransaction) {
    Rollback(session.FSessionID);
    session.FInTransaction = false;
  }
  const int32_t sessionID = session.FSessionID;
  // Single-user sessions share ID 0: the locks go with the last of them.
  const bool lastWithID = std::count_if(FSessionList.begin(), FSessionList.end(), [sessionID](auto* other) {
                            return other->FSessionID == sessionID;
                          }) == 1;
  FSessionList.erase(found);
  session.FSessionID = -1;
  if (lastWithID && FLockManager) FLockManager->ReleaseSessionLocks(sessionID);
  // The tables and the lock manager go before the files release the slot, as the header requires.
  if (FSessionList.empty()) CloseTables();
  FFiles.DisconnectSession(sessionID);
}

void TKDBDiskDatabaseData::CloseTables() {
  // The tables go first because each multi-user table holds a pointer to the lock manager.
  // Resetting the manager first would leave them pointing at a destroyed object while they are
  // being destroyed.
  FTableDataList.clear();
  FLockManager.reset();
}

std::vector<std::string> TKDBDiskDatabaseData::GetTablesList() {
  std::lock_guard lock(FCSect);
  // The list is read as the system session, not as any connected session.
  return FFiles.GetTablesList(KDBSystemSessionID);
}

TKDBDiskTableData& TKDBDiskDatabaseData::CreateTableData(const TKDBTableCursor& cursor) {
  std::lock_guard lock(FCSect);
  // Single-user tables get no locking at all.
  TKDBTableLocking* locking = FMultiUser ? FLockManager.get() : nullptr;
  FTableDataList.push_back(std::make_unique<TKDBDiskTableData>(FFiles, cursor.TableName, locking));
  return *FTableDataList.back();
}

int32_t TKDBDiskDatabaseData::GetNewObjectId() {
  std::lock_guard lock(FCSect);
  return FFiles.PageManager().GetNextObjectID();
}

void TKDBDiskDatabaseData::Commit(int32_t sessionID, bool doFlushBuffers) {
  std::lock_guard lock(FCSect);
  // If an ltRW is refused, 20233 is raised here, before anything is written. No catch below runs,
  // so the changes and locks stay and the transaction can go on.
  if (FMultiUser) FLockManager->AddRWLocksBeforeCommit(sessionID);
  try {
    FFiles.PageManager().ApplyChanges(sessionID, doFlushBuffers);
    for (const auto& tableData : FTableDataList) tableData->ApplyChanges(sessionID, false);
  } catch (...) {
    // A commit refused before it wrote keeps the changes and the locks that protect them; one
    // that failed while writing was undone together with the changes, which ends the transaction.
    if (FMultiUser && !FFiles.PageManager().HasSessionChanges(sessionID)) FLockManager->ClearTransactionLocks(sessionID);
    throw;
  }
  // Reached only after every page and table change has been applied.
  if (FMultiUser) FLockManager->ClearTransactionLocks(sessionID);
}

void TKDBDiskDatabaseData::Rollback(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  // The transaction's locks go before its page changes are cancelled. The result of
  // ClearTransactionLocks is not checked here.
  if (FMultiUser) FLockManager->ClearTransactionLocks(sessionID);
  FFiles.PageManager().CancelChanges(sessionID);
  TKDBDatabaseData::Rollback(sessionID);
}

void TKDBDiskDatabaseData::FlushBuffers() {
  std::lock_guard lock(FCSect);
  if (FFiles.IsOpened()) FFiles.PageManager().DatabaseFile().FlushFileBuffers();
}

void TKDBDiskDatabaseData::SetSuppressDBHeaderErrors(bool suppress) {
  std::lock_guard lock(FCSect);
  FSuppressDBHeaderErrors = suppress;
  ApplySuppressDBHeaderErrors();
}

void TKDBDiskDatabaseData::ApplySuppressDBHeaderErrors() {
  if (!FFiles.IsOpened()) return;
  // Only a free-space manager of this concrete type takes the setting; any other kind ignores it.
  if (auto* freeSpace = dynamic_cast<TKDBDatabaseFreeSpaceManager*>(FFiles.PageManager().FreeSpaceManager()))
    freeSpace->SetSuppressDBHeaderErrors(FSuppressDBHeaderErrors);
}
