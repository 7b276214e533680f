#pragma once
// The system files of a database and the sessions connected to it in this process: what the
// disk database data creates when a database is created and opens with its first session.
//
//   page 2          the system directory, listing the two files below
//   (usually 3)     the active sessions file: one slot byte per possible connection
//   (usually 4)     the table list
//
// Sessions. The first session opens the database and gives it its mode; later sessions must
// come in the same mode (20235). A multi-user session gets the first free slot of the sessions
// file as its session ID. Single-user sessions all have ID 0: the first of them locks every
// slot; when another process has the database open (some slot is locked), this process gets
// the database read-only instead. When the last session disconnects, every file is closed.
//
// Every operation runs under the owner's critical section.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBActiveSessionsFile.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBSystemDirectory.h"
#include "engine/disk/KDBTableListFile.h"

// What a session asks of the database when it connects.
struct TKDBDatabaseOpenOptions {
  TKDBPassword Password;
  bool ReadOnly = false;
  bool Exclusive = false;
  // Where the database file lives; it must outlive the database.
  TKDBFileSystem* FileSystem = &KDBOSFileSystem();
};

class TKDBDiskDatabaseFiles {
 public:
  TKDBDiskDatabaseFiles(std::recursive_mutex& cSect, std::string fileName, TKDBDatabaseOpenOptions options);
  TKDBDiskDatabaseFiles(const TKDBDiskDatabaseFiles&) = delete;
  TKDBDiskDatabaseFiles& operator=(const TKDBDiskDatabaseFiles&) = delete;
  ~TKDBDiskDatabaseFiles();  // closes what is open, ignoring failures

  // Creates a new database file (replacing an existing one) with its system files, commits them
  // and closes the file again. A file that could not be completed is removed. 30715 for fewer
  // than one connection.
  static void CreateDatabase(const std::string& fileName, const TKDBPassword& password, uint16_t pageSize,
                             uint16_t pageCountInExtent, int32_t maxConnections,
                             TKDBFileSystem& fileSystem = KDBOSFileSystem());

  // Connects a session; answers its session ID. The first session opens the database; multiUser
  // and repairNeeded then report the mode the database got and whether the file needs repair.
  int32_t ConnectSession(bool& multiUser, bool& repairNeeded);
  // Disconnects a session: its uncommitted changes are dropped, its slot (or, with the last
  // single-user session, every slot) is released. With the last session every file is closed.
  // Release failures are raised after the session is gone.
  void DisconnectSession(int32_t sessionID);
  // The connections of all processes.
  int32_t GetDBFileConnectionsCount();

  // The table list as the session sees it. Each step reloads the list first, so that tables
  // another process added are kept; Add, Remove and Rename save it in the session. "Pointer is
  // nil" when no database is open (Add 20129, Remove 20130, Rename 20131, Find 30716, the list
  // 30717); the errors of the table list otherwise.
  void AddTableToList(int32_t sessionID, int32_t tableID, const std::string& tableName, int32_t locksFilePageNo,
                      int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo);
  void FindTableInList(int32_t sessionID, const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                       int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo);
  void RemoveTableFromList(int32_t sessionID, const std::string& tableName);
  void RenameTableInList(int32_t sessionID, const std::string& tableName, const std::string& newTableName);
  std::vector<std::string> GetTablesList(int32_t sessionID);

  bool IsOpened() const { return FPageManager != nullptr; }
  bool MultiUser() const { return FMultiUser; }
  bool ReadOnly() const { return FReadOnly; }
  int32_t MaxSessionCount() const { return FMaxSessionCount; }
  const std::string& FileName() const { return FFileName; }
  // Only while open.
  TKDBDiskPageManager& PageManager() const { return *FPageManager; }
  TKDBSystemDirectory& SystemDirectory() const { return *FSystemDirectory; }
  TKDBActiveSessionsFile& ActiveSessionsFile() const { return *FActiveSessionsFile; }
  TKDBTableListFile& TableList() const { return *FTableList; }

 private:
  void OpenDatabase(bool multiUser);
  void CloseDatabase();
  // The start page the directory gives for the file type; 30712 when it lists none.
  int32_t DirectoryEntry(TKDBDBFileType fileType) const;
  TKDBTableListFile& OpenedTableList(const TKDBErrorCode& notOpened) const;
  // Pages that transactions of processes which held a slot took and never committed go back to
  // the maps: on the session's own slot and on every slot nobody holds (nothing for a database
  // this process may only read).
  void GiveBackPagesLeftOnIdleSlots(int32_t ownSlot);
  void ReleaseSlots(int32_t sessionID);

  std::recursive_mutex& FCSect;
  std::string FFileName;
  TKDBDatabaseOpenOptions FOptions;
  std::unique_ptr<TKDBDiskPageManager> FPageManager;
  std::unique_ptr<TKDBSystemDirectory> FSystemDirectory;
  std::unique_ptr<TKDBActiveSessionsFile> FActiveSessionsFile;
  std::unique_ptr<TKDBTableListFile> FTableList;
  bool FMultiUser = false;
  bool FReadOnly = false;
  bool FRepairNeeded = false;
  int32_t FMaxSessionCount = 0;
  // Connected sessions by ID; single-user sessions all count under 0.
  std::multiset<int32_t> FSessionIDs;
  bool FHoldsAllSlots = false;
};
