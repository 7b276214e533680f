#pragma once
// One client's connection to one database file, as the engine sees it: the open modes, the
// session ID the database gave it, whether a transaction is open, and the named objects the
// session keeps for its client. The local session (KDBLocalSession.h) connects it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sessions/KDBSessionNamedObject.h"
#include "engine/tables/KDBSequenceSession.h"

class TKDBBaseSession : public TKDBSequenceSession {
 public:
  TKDBBaseSession() = default;
  TKDBBaseSession(const TKDBBaseSession&) = delete;
  TKDBBaseSession& operator=(const TKDBBaseSession&) = delete;
  ~TKDBBaseSession() override = default;

  virtual bool GetConnected() const = 0;
  virtual void SetConnected(bool connected) = 0;
  virtual bool GetSuppressDBHeaderErrors() const = 0;
  virtual void SetSuppressDBHeaderErrors(bool suppress) = 0;
  virtual void CreateDatabase() = 0;
  virtual void DeleteDatabase() = 0;
  virtual void RenameDatabase(const std::string& newDatabaseFileName) = 0;
  virtual std::vector<std::string> GetTablesList() = 0;
  virtual bool TableExists(const std::string& tableName) = 0;
  // Keeps the object, in place of one with the same object ID (or, for an object made by
  // name, the same name ignoring case).
  virtual void SetObject(std::unique_ptr<TKDBSessionNamedObject> value);
  // Names compare ignoring ASCII case; nil when there is none.
  virtual TKDBSessionNamedObject* GetObjectByName(const std::string& objectName) const;
  virtual TKDBSessionNamedObject* GetObjectByID(int32_t id) const;
  virtual void DeleteObject(int32_t id);
  virtual void StartTransaction() = 0;
  virtual void Commit(bool doFlushBuffers) = 0;
  virtual void Rollback() = 0;
  virtual void FlushBuffers() = 0;

  // The last value a sequence gave this session, kept as a named object.
  bool IsMultiUser() const override { return FMultiUser; }
  void SetSequenceValue(int32_t objectID, int64_t value) override;
  bool GetSequenceValue(int32_t objectID, int64_t& value) const override;

  std::string FDatabaseName;  // "MEMORY" and "TEMP" name the process's own databases
  std::string FDatabaseFileName;
  int32_t FSessionID = -1;
  bool FInTransaction = false;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FInMemory = false;
  std::string FLogin;
  int32_t FMaxSessionCount = 0;
  bool FRepairNeeded = false;
  bool FMultiUser = false;
  std::string FSessionName;

 private:
  std::vector<std::unique_ptr<TKDBSessionNamedObject>> FSessionNamedObjectList;
};
