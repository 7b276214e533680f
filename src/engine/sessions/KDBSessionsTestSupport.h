#pragma once
// Test helpers of the locking tests: a database with tables' locks files opened multi-user with a
// lock manager, lock types by name, and a second process that takes locks on command.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConversingChild.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBTableLocksFile.h"
#include "engine/sessions/KDBDatabaseTableLockManager.h"

// Creates a database for maxConnections sessions with tableCount locks files, committed;
// answers their start pages.
std::vector<int32_t> KDBCreateLocksDatabase(const std::string& path, int32_t maxConnections, int tableCount);

// "IS", "S", "SIRW", "XIRW", "RW", "U", "X".
const char* KDBLockTypeName(TKDBLockType lockType);
// Raises std::invalid_argument for an unknown name.
TKDBLockType KDBLockTypeByName(const std::string& name);

// A database opened in this process with sessionCount sessions (multi-user unless the options
// say exclusive), its lock manager with short internal waits, and the opened locks files.
class TLockingDatabase {
 public:
  TLockingDatabase(const std::string& path, const std::vector<int32_t>& locksFilePages, int sessionCount,
                   const TKDBDatabaseOpenOptions& options = {});

  int32_t SessionID(size_t session) const { return FSessions.at(session); }
  TKDBDatabaseTableLockManager& Manager() { return *FManager; }
  TKDBTableLocksFile& LocksFile(size_t table) { return *FLocksFiles.at(table); }
  TKDBDiskPageManager& PageManager() { return FFiles.PageManager(); }
  // Whether the session's byte of the lock type is locked in the table's locks file (by anyone).
  bool ByteLocked(size_t table, int32_t sessionID, TKDBLockType lockType);
  // Whether the table locks file's lock (held by an ltX holder) is locked.
  bool FileLocked(size_t table);

 private:
  std::recursive_mutex FDatabaseSection;
  std::recursive_mutex FLockSection;
  TKDBDiskDatabaseFiles FFiles;
  std::vector<std::unique_ptr<TKDBTableLocksFile>> FLocksFiles;
  std::unique_ptr<TKDBDatabaseTableLockManager> FManager;
  std::vector<int32_t> FSessions;
};

// kdb_sessions_test_child running: it connects a session to the database and opens the given
// locks files, then answers one line per command line (see kdb_sessions_test_child.cpp).
class TLockingChild : public TConversingChild {
 public:
  TLockingChild(const std::string& program, const std::string& path, const std::vector<int32_t>& locksFilePages);

  // The line the child printed when it started: "session <id>" or "error <code>".
  const std::string& Greeting() const { return FGreeting; }

 private:
  std::string FGreeting;
};
