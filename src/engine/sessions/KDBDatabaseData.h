#pragma once
// The process's one representation of an open database, shared by every session that opens the
// same file under the same session name: the database's critical section (also the lock of every
// table of it), the connected sessions, the table data of its open tables, and commit and
// rollback carried down to the pages. The disk engine implements it (KDBDiskDatabaseData.h).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tables/KDBDiskTableData.h"

class TKDBBaseSession;

class TKDBDatabaseData {
 public:
  TKDBDatabaseData() = default;
  TKDBDatabaseData(const TKDBDatabaseData&) = delete;
  TKDBDatabaseData& operator=(const TKDBDatabaseData&) = delete;
  virtual ~TKDBDatabaseData();

  // The session joins (its ID becomes 0 here; the disk engine gives its own).
  virtual void ConnectSession(TKDBBaseSession& session);
  virtual void DisconnectSession(TKDBBaseSession& session);
  bool NoSessionsConnected() const;
  // The names of the open tables.
  virtual std::vector<std::string> GetTablesList();
  virtual void CreateDatabase() {}
  virtual TKDBDiskTableData& CreateTableData(const TKDBTableCursor& cursor) = 0;
  // The table data of the cursor's table, names compared ignoring ASCII case; nil when none.
  virtual TKDBDiskTableData* FindTableData(const TKDBTableCursor& cursor);
  virtual TKDBDiskTableData& FindOrCreateTableData(const TKDBTableCursor& cursor);
  virtual int32_t GetNewObjectId() = 0;
  virtual void Commit(int32_t sessionID, bool doFlushBuffers) = 0;
  // Drops the session's changes; every table builds the session's temporary indexes again.
  virtual void Rollback(int32_t sessionID);
  virtual void FlushBuffers() {}

  void Lock() { FCSect.lock(); }
  void Unlock() { FCSect.unlock(); }
  bool TableExists(const std::string& tableName);

  std::recursive_mutex FCSect;
  std::vector<TKDBBaseSession*> FSessionList;
  std::vector<std::unique_ptr<TKDBDiskTableData>> FTableDataList;
  std::string FDatabaseName;
  bool FReadOnly = false;
  int32_t FTryCount = 20;
  int32_t FDelayMS = 50;
  bool FMultiUser = false;
  std::string FSessionName;
};
