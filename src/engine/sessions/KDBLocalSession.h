#pragma once
// The session of this process's own engine: connecting finds the database data of its file and
// session name in the process-wide list, or opens the file; transactions and commits are
// carried out by that database data.
//
// The process keeps one list of database data (KDBDatabaseDataList); two sessions share an
// entry when their file names and session names are equal ignoring case.

#include <cstdint>
#include <string>

#include "engine/disk/KDBDiskPageManager.h"
#include "engine/sessions/KDBBaseSession.h"
#include "engine/sessions/KDBDiskDatabaseData.h"

class TKDBLocalSession : public TKDBBaseSession {
 public:
  TKDBLocalSession() = default;
  ~TKDBLocalSession() override;  // disconnects, ignoring failures

  bool GetConnected() const override { return FDatabaseData != nullptr; }
  // Connecting: 20298 when the database is enciphered with another password, 30751 for a second
  // single-user session on a file this process has open single-user (both would have ID 0 and
  // share their uncommitted pages); the session then takes the database's geometry and
  // connection count. Disconnecting: a database data left
  // without sessions leaves the list and closes.
  void SetConnected(bool connected) override;
  bool GetSuppressDBHeaderErrors() const override { return FSuppressDBHeaderErrors; }
  void SetSuppressDBHeaderErrors(bool suppress) override;
  // Creates the database file; 20092 while this process has it open under the session's name.
  void CreateDatabase() override;
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  std::vector<std::string> GetTablesList() override;
  bool TableExists(const std::string& tableName) override;
  void StartTransaction() override { FInTransaction = true; }
  // 20229 outside a transaction.
  void Commit(bool doFlushBuffers) override;
  void Rollback() override;
  void FlushBuffers() override;
  int32_t GetDBFileConnectionsCount();
  void TruncateDatabase();

  // Only while connected.
  TKDBDiskDatabaseData& DatabaseData() const { return *FDatabaseData; }

  TKDBPassword FPassword;
  // Where the database file lives; it must outlive the connection.
  TKDBFileSystem* FFileSystem = &KDBOSFileSystem();
  uint16_t FPageSize = KDBDefaultPageSize;
  uint16_t FPageCountInExtent = KDBDefaultPageCountInExtent;

 private:
  void Connect();
  void Disconnect();
  void CheckInTransaction() const;
  // The session's database data for a question that needs no connection of its own.
  template <typename TQuestion>
  auto AskDatabase(TQuestion question);

  TKDBDiskDatabaseData* FDatabaseData = nullptr;
  bool FSuppressDBHeaderErrors = false;
};
