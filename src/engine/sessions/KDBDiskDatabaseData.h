#pragma once
// A database file open in this process: its files (KDBDiskDatabaseFiles.h), the lock manager
// that keeps every session's table and record locks on the tables' lock bytes, and the table
// data of its open tables.
//
// Commit in multi-user mode first turns the session's intent locks on changed tables (ltXIRW)
// into write locks (ltRW), so that no reader sees the tables half written, and gives them all
// back afterwards; a commit that cannot get them keeps its changes uncommitted (20233).

#include <memory>
#include <string>

#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/sessions/KDBDatabaseData.h"
#include "engine/sessions/KDBDatabaseTableLockManager.h"

class TKDBDiskDatabaseData : public TKDBDatabaseData {
 public:
  TKDBDiskDatabaseData(const std::string& fileName, const TKDBDatabaseOpenOptions& options);
  ~TKDBDiskDatabaseData() override;

  // The first session opens the file in the session's mode; later ones must come in the same
  // mode (20235). The session learns its ID, whether the file needs repair, and whether it may
  // only read.
  void ConnectSession(TKDBBaseSession& session) override;
  // A transaction the session left open is rolled back; its locks are given back; with the last
  // session every table and file closes.
  void DisconnectSession(TKDBBaseSession& session) override;
  std::vector<std::string> GetTablesList() override;
  TKDBDiskTableData& CreateTableData(const TKDBTableCursor& cursor) override;
  int32_t GetNewObjectId() override;
  void Commit(int32_t sessionID, bool doFlushBuffers) override;
  void Rollback(int32_t sessionID) override;
  void FlushBuffers() override;
  int32_t GetDBFileConnectionsCount() { return FFiles.GetDBFileConnectionsCount(); }

  void SetSuppressDBHeaderErrors(bool suppress);
  bool GetSuppressDBHeaderErrors() const { return FSuppressDBHeaderErrors; }

  TKDBDiskDatabaseFiles& Files() { return FFiles; }
  // Only while a session is connected.
  TKDBDatabaseTableLockManager& LockManager() { return *FLockManager; }
  const TKDBPassword& Password() const { return FOptions.Password; }

 private:
  void ApplySuppressDBHeaderErrors();
  // With the last session: the tables and the lock manager go before the files close.
  void CloseTables();

  TKDBDatabaseOpenOptions FOptions;
  TKDBDiskDatabaseFiles FFiles;
  std::unique_ptr<TKDBDatabaseTableLockManager> FLockManager;
  bool FSuppressDBHeaderErrors = false;
};
