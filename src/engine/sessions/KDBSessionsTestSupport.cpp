/*
 * Sets up what the locking tests share: a committed database with locks files, lock types by name,
 * and both sides of the two-process tests. KDBCreateLocksDatabase writes the file and answers the
 * locks files' start pages. TLockingDatabase opens those pages in this process, and TLockingChild
 * passes them on the child's command line, so both processes address the same files.
 * TLockingDatabase connects its sessions first, then opens the locks files, then builds its lock
 * manager over the same page manager.
 */
#include "engine/sessions/KDBSessionsTestSupport.h"

#include <stdexcept>

#include "engine/disk/KDBInternalDBDirectAccessFile.h"
#include "engine/disk/KDBPageHeader.h"

namespace {

// The order must follow TKDBLockType's values. KDBLockTypeName indexes this array by the enum
// value, and KDBLockTypeByName casts the index back.
constexpr const char* KLockTypeNames[KDBLockTypeCount] = {"IS", "S", "SIRW", "XIRW", "RW", "U", "X"};

// Waits the tests do not need: a byte is either free at once or held for the test's length.
const TKDBLockManagerRetries KShortRetries{
    .UnlockTries = 20, .UnlockPauseMs = 5, .TransactionLockTries = 5, .TransactionLockDelayMs = 20};

}  // namespace

std::vector<int32_t> KDBCreateLocksDatabase(const std::string& path, int32_t maxConnections, int tableCount) {
  TKDBDiskDatabaseFiles::CreateDatabase(path, {}, KDBDefaultPageSize, KDBDefaultPageCountInExtent, maxConnections);
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, path, {});
  bool multiUser = true, repairNeeded = false;
  const int32_t session = database.ConnectSession(multiUser, repairNeeded);
  std::vector<int32_t> pages;
  for (int table = 0; table < tableCount; ++table)
    pages.push_back(TKDBTableLocksFile(database.PageManager()).CreateFile(maxConnections));
  // Applied under the system session before disconnecting, so the created locks files are
  // committed to the file the child opens.
  database.PageManager().ApplyChanges(KDBSystemSessionID);
  database.DisconnectSession(session);
  return pages;
}

// There is no range check; lockType must be below KDBLockTypeCount.
const char* KDBLockTypeName(TKDBLockType lockType) { return KLockTypeNames[lockType]; }

TKDBLockType KDBLockTypeByName(const std::string& name) {
  for (int type = 0; type < KDBLockTypeCount; ++type)
    if (name == KLockTypeNames[type]) return static_cast<TKDBLockType>(type);
  // Names compare case-sensitively, so "s" raises here too.
  throw std::invalid_argument("unknown lock type " + name);
}

// ---- the database in this process ------------------------------------------------------------

TLockingDatabase::TLockingDatabase(const std::string& path, const std::vector<int32_t>& locksFilePages,
                                   int sessionCount, const TKDBDatabaseOpenOptions& options)
    : FFiles(FDatabaseSection, path, options) {
  for (int session = 0; session < sessionCount; ++session) {
    // Fresh flags for each session, since ConnectSession takes them by reference.
    bool multiUser = true, repairNeeded = false;
    FSessions.push_back(FFiles.ConnectSession(multiUser, repairNeeded));
  }
  for (int32_t startPageNo : locksFilePages) {
    FLocksFiles.push_back(std::make_unique<TKDBTableLocksFile>(FFiles.PageManager()));
    FLocksFiles.back()->OpenFile(startPageNo);
  }
  // The manager gets the file's session count and a mutex of its own, apart from the one guarding
  // the files.
  FManager = std::make_unique<TKDBDatabaseTableLockManager>(FFiles.PageManager(), FFiles.MaxSessionCount(), FLockSection);
  FManager->SetRetries(KShortRetries);
}

bool TLockingDatabase::ByteLocked(size_t table, int32_t sessionID, TKDBLockType lockType) {
  TKDBInternalDBDirectAccessFile raw(FFiles.PageManager(), ptTableLocks);
  raw.OpenFile(LocksFile(table).StartPageNo());
  // The locks file holds one row of MaxSessionCount bytes per lock type. With 4 sessions, ltRW
  // (index 4) of session 1 is byte 4 × 4 + 1 = 17.
  return raw.IsByteLocked(lockType * LocksFile(table).MaxSessionCount() + sessionID);
}

bool TLockingDatabase::FileLocked(size_t table) {
  // Byte 0 of the locks file's first page.
  return FFiles.PageManager().IsPageByteLocked(LocksFile(table).StartPageNo(), 0);
}

// ---- the second process ----------------------------------------------------------------------

namespace {

std::vector<std::string> LockingChildArguments(const std::string& program, const std::string& path,
                                               const std::vector<int32_t>& locksFilePages) {
  std::vector<std::string> arguments{program, path};
  // Pages go in table order, so the child's table 0 is the first page given.
  for (int32_t page : locksFilePages) arguments.push_back(std::to_string(page));
  return arguments;
}

}  // namespace

TLockingChild::TLockingChild(const std::string& program, const std::string& path,
                             const std::vector<int32_t>& locksFilePages)
    : TConversingChild(LockingChildArguments(program, path, locksFilePages)), FGreeting(Answer(30000)) {}
