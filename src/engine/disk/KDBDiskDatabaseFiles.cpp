/*
 * Owns the objects through which one database file is used: a page manager, the system directory,
 * the active-sessions file and the table list. The file is opened on the first session's connect
 * and closed when the last session disconnects, so the set of session IDs decides how long these
 * objects live. Every public call on an instance takes the shared recursive mutex. CreateDatabase
 * stands apart: it uses its own mutex and page manager and lays out a new file with its directory
 * and two system files. Table-list calls reload the list as the given session sees it before
 * reading or changing it.
 */
#include "engine/disk/KDBDiskDatabaseFiles.h"

#include <exception>

#include "engine/base/KDBException.h"
#include "platform/os/OSError.h"

TKDBDiskDatabaseFiles::TKDBDiskDatabaseFiles(std::recursive_mutex& cSect, std::string fileName,
                                             TKDBDatabaseOpenOptions options)
    : FCSect(cSect), FFileName(std::move(fileName)), FOptions(std::move(options)) {}

TKDBDiskDatabaseFiles::~TKDBDiskDatabaseFiles() {
  try {
    CloseDatabase();
  } catch (const std::exception&) {
    // Closing releases the handle and with it every lock; nothing else can be done here.
  }
  // The password is wiped whether or not the close succeeded.
  KDBWipePassword(FOptions.Password.Password);
}

// ---- creating --------------------------------------------------------------------------------

void TKDBDiskDatabaseFiles::CreateDatabase(const std::string& fileName, const TKDBPassword& password,
                                           uint16_t pageSize, uint16_t pageCountInExtent, int32_t maxConnections,
                                           TKDBFileSystem& fileSystem) {
  // Checked before anything is created, so a refusal leaves no file behind to delete.
  if (maxConnections < 1) throw EKDBException(KDBErrInvalidMaxConnections, {maxConnections});
  // A private mutex and page manager, so creating a file touches no opened instance.
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect, fileSystem);
  pageManager.CreateAndOpenDatabase(fileName, password, pageSize, pageCountInExtent);
  try {
    TKDBSystemDirectory directory(pageManager);
    directory.CreateDirectory();
    TKDBActiveSessionsFile sessions(pageManager);
    directory.CreateFile(dbftActiveSessionsList, sessions.CreateFile(maxConnections));
    TKDBTableListFile tableList(pageManager);
    directory.CreateFile(dbftTablesList, tableList.CreateFile(KDBSystemSessionID));
    directory.SaveDirectory();
    // The system session's changes are applied before the close, which would otherwise drop them.
    pageManager.ApplyChanges(KDBSystemSessionID);
    // Lists of taken pages an earlier file of the name left behind name pages of that file.
    for (int32_t slot = 0; slot < maxConnections; ++slot) pageManager.DropPagesLeftOn(slot);
    pageManager.CloseDatabase();
  } catch (...) {
    // Any failure after the file exists cancels the pending changes, closes the file and deletes
    // it, then rethrows the original error.
    pageManager.CancelChanges(KDBSystemSessionID);
    pageManager.CloseDatabase();
    try {
      fileSystem.DeleteFile(fileName);
    } catch (const EOSError&) {
      // The failure that stopped the creation is the one to report.
    }
    throw;
  }
}

// ---- opening and closing ---------------------------------------------------------------------

int32_t TKDBDiskDatabaseFiles::DirectoryEntry(TKDBDBFileType fileType) const {
  // The directory answers -1 for a missing entry; the error reports the file type as a number.
  const int32_t pageNo = FSystemDirectory->GetFileFirstPageNo(fileType);
  if (pageNo == -1)
    throw EKDBException(KDBErrNoDirectoryEntry, {static_cast<int>(fileType)});
  return pageNo;
}

void TKDBDiskDatabaseFiles::OpenDatabase(bool multiUser) {
  // FReadOnly and FRepairNeeded start from the options and the call, and the page manager's open
  // may change both.
  FReadOnly = FOptions.ReadOnly;
  FMultiUser = multiUser;
  FPageManager = std::make_unique<TKDBDiskPageManager>(FCSect, *FOptions.FileSystem);
  try {
    FPageManager->OpenDatabase(FFileName, FOptions.Password, FMultiUser, FOptions.Exclusive, FRepairNeeded, FReadOnly);
    // The directory must be loaded before the two system files, since their first pages come from
    // its entries.
    FSystemDirectory = std::make_unique<TKDBSystemDirectory>(*FPageManager);
    FSystemDirectory->LoadDirectory();
    FActiveSessionsFile = std::make_unique<TKDBActiveSessionsFile>(*FPageManager);
    FActiveSessionsFile->OpenFile(DirectoryEntry(dbftActiveSessionsList));
    FMaxSessionCount = FActiveSessionsFile->MaxSessionCount();
    FTableList = std::make_unique<TKDBTableListFile>(*FPageManager);
    FTableList->OpenFile(DirectoryEntry(dbftTablesList));
    FTableList->Load(KDBSystemSessionID);
  } catch (...) {
    // CloseDatabase resets whatever was built before the failure.
    CloseDatabase();
    throw;
  }
}

void TKDBDiskDatabaseFiles::CloseDatabase() {
  FTableList.reset();
  FActiveSessionsFile.reset();
  FSystemDirectory.reset();
  FSessionIDs.clear();
  FHoldsAllSlots = false;
  FMaxSessionCount = 0;
  // Returns here when nothing is open, so closing twice does no harm.
  if (!FPageManager) return;
  // Whatever the system session read stays clean; anything it left unwritten is dropped.
  FPageManager->CancelChanges(KDBSystemSessionID);
  // FPageManager is emptied before the close call, so even if that call throws, this object holds
  // no page manager afterwards.
  std::unique_ptr<TKDBDiskPageManager> pageManager = std::move(FPageManager);
  pageManager->CloseDatabase();
}

// ---- sessions --------------------------------------------------------------------------------

int32_t TKDBDiskDatabaseFiles::ConnectSession(bool& multiUser, bool& repairNeeded) {
  std::lock_guard lock(FCSect);
  // The first session opens the file in the mode the caller asked for, then reports back the mode
  // and repair flag in effect. Every later session must ask for the same mode. For example, a
  // single-user connect after a multi-user one is refused.
  const bool first = FSessionIDs.empty();
  if (first) {
    if (!IsOpened()) OpenDatabase(multiUser);
    multiUser = FMultiUser;
    repairNeeded = FRepairNeeded;
  } else if (multiUser != FMultiUser) {
    throw EKDBException(KDBErrMixedUserModes);
  }
  try {
    int32_t sessionID = 0;
    // In multi-user mode, each session gets its own slot ID. In single-user mode, only the first
    // session connects to the sessions file; later ones get ID 0 as well.
    if (FMultiUser) {
      sessionID = FActiveSessionsFile->MultiUserConnect();
      GiveBackPagesLeftOnIdleSlots(sessionID);
    } else if (first) {
      FHoldsAllSlots = FActiveSessionsFile->SingleUserConnect();
      // Another process has the database open: this one may only read it.
      if (!FHoldsAllSlots) FReadOnly = true;
      else GiveBackPagesLeftOnIdleSlots(0);
    }
    FSessionIDs.insert(sessionID);
    return sessionID;
  } catch (...) {
    // Only a failed first connection closes the file, because otherwise earlier sessions are still
    // using it.
    if (first) CloseDatabase();
    throw;
  }
}

void TKDBDiskDatabaseFiles::GiveBackPagesLeftOnIdleSlots(int32_t ownSlot) {
  // Nothing is given back while the file cannot be written.
  if (FReadOnly || FPageManager->ReadOnly()) return;
  for (int32_t slot = 0; slot < FActiveSessionsFile->MaxSessionCount(); ++slot) {
    if (!FPageManager->HasPagesLeftOn(slot)) continue;
    // A single-user opener holds every slot; another slot's holder may be alive and at work.
    if (slot == ownSlot || !FMultiUser) {
      FPageManager->GiveBackPagesLeftOn(slot);
    } else if (FActiveSessionsFile->HoldIdleSlot(slot)) {
      try {
        FPageManager->GiveBackPagesLeftOn(slot);
      } catch (...) {
        FActiveSessionsFile->ReleaseIdleSlot(slot);
        throw;
      }
      FActiveSessionsFile->ReleaseIdleSlot(slot);
    }
  }
}

void TKDBDiskDatabaseFiles::ReleaseSlots(int32_t sessionID) {
  if (FMultiUser) {
    // A multi-user session's uncommitted pages are dropped before its slot is given up.
    FPageManager->CancelChanges(sessionID);
    FActiveSessionsFile->MultiUserDisconnect(sessionID);
  } else if (FSessionIDs.count(sessionID) == 1) {
    // Single-user sessions share ID 0 and its pages: only the last one drops them.
    FPageManager->CancelChanges(sessionID);
    if (FHoldsAllSlots) FActiveSessionsFile->SingleUserDisconnect();
    FHoldsAllSlots = false;
  }
}

void TKDBDiskDatabaseFiles::DisconnectSession(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  const auto found = FSessionIDs.find(sessionID);
  // An unknown ID is ignored.
  if (found == FSessionIDs.end()) return;
  std::exception_ptr failure;
  try {
    ReleaseSlots(sessionID);
  } catch (...) {
    // The error is kept so that the ID is still removed, and the file closed after the last
    // session, before the error is rethrown.
    failure = std::current_exception();
  }
  FSessionIDs.erase(found);
  if (FSessionIDs.empty()) CloseDatabase();
  if (failure) std::rethrow_exception(failure);
}

int32_t TKDBDiskDatabaseFiles::GetDBFileConnectionsCount() {
  std::lock_guard lock(FCSect);
  // Returns 0 while the file is closed.
  return IsOpened() ? FActiveSessionsFile->GetDBFileConnectionsCount() : 0;
}

// ---- the table list --------------------------------------------------------------------------

TKDBTableListFile& TKDBDiskDatabaseFiles::OpenedTableList(const TKDBErrorCode& notOpened) const {
  // The caller's error code names the operation that found no table list.
  if (!FTableList) throw EKDBException(notOpened);
  return *FTableList;
}

void TKDBDiskDatabaseFiles::AddTableToList(int32_t sessionID, int32_t tableID, const std::string& tableName,
                                           int32_t locksFilePageNo, int32_t mostUpdatedFilePageNo,
                                           int32_t metadataFilePageNo) {
  std::lock_guard lock(FCSect);
  TKDBTableListFile& tableList = OpenedTableList(KDBErrAddTableNoTableList);
  // The list is reloaded as this session sees it, then changed and saved under the same session.
  tableList.Load(sessionID);
  tableList.AddTable(tableID, tableName, locksFilePageNo, mostUpdatedFilePageNo, metadataFilePageNo);
  tableList.Save(sessionID);
}

void TKDBDiskDatabaseFiles::FindTableInList(int32_t sessionID, const std::string& tableName, int32_t& tableID,
                                            int32_t& locksFilePageNo, int32_t& mostUpdatedFilePageNo,
                                            int32_t& metadataFilePageNo) {
  std::lock_guard lock(FCSect);
  TKDBTableListFile& tableList = OpenedTableList(KDBErrFindTableNoTableList);
  tableList.Load(sessionID);
  // Only reads the list; nothing is saved.
  tableList.OpenTable(tableName, tableID, locksFilePageNo, mostUpdatedFilePageNo, metadataFilePageNo);
}

void TKDBDiskDatabaseFiles::RemoveTableFromList(int32_t sessionID, const std::string& tableName) {
  std::lock_guard lock(FCSect);
  TKDBTableListFile& tableList = OpenedTableList(KDBErrRemoveTableNoTableList);
  tableList.Load(sessionID);
  tableList.RemoveTable(tableName);
  tableList.Save(sessionID);
}

void TKDBDiskDatabaseFiles::RenameTableInList(int32_t sessionID, const std::string& tableName,
                                              const std::string& newTableName) {
  std::lock_guard lock(FCSect);
  TKDBTableListFile& tableList = OpenedTableList(KDBErrRenameTableNoTableList);
  tableList.Load(sessionID);
  tableList.RenameTable(tableName, newTableName);
  tableList.Save(sessionID);
}

std::vector<std::string> TKDBDiskDatabaseFiles::GetTablesList(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  return OpenedTableList(KDBErrTablesListNoTableList).GetTablesList(sessionID);
}
