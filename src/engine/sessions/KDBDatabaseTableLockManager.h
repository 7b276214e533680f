#pragma once
// The table and record locks of every session of one open database, kept in one lock list per
// session slot and mapped onto the lock bytes of each table's locks file, so that processes
// sharing the file see them.
//
// A lock is taken on its byte (physically) only when no lock the session already holds on the
// table is at least as strong; otherwise it is recorded logically, and it takes over the byte
// when the stronger lock goes. ltX has no byte: its holder keeps the table locks file's lock,
// which every change of the table's lock bytes needs, for as long as it holds ltX.
//
// When the database is open exclusively or single-user, every operation succeeds at once and
// nothing is recorded.
//
// Every operation runs under the manager's section, which it leaves while it sleeps between
// tries. The section is the manager's own: a caller must not hold it, or the sleeps would keep
// it. Tables make themselves known by their lock calls; a table whose locks file closes calls
// ForgetLocksFile first.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBRetryLock.h"
#include "engine/sessions/KDBTableLockList.h"
#include "engine/tables/KDBTableLocking.h"

// The waits the manager chooses itself (callers of LockTable and LockRecord pass theirs).
struct TKDBLockManagerRetries {
  // Releasing a byte waits for the table locks file's lock.
  int32_t UnlockTries = KDBLockTries;
  uint32_t UnlockPauseMs = KDBLockPauseMs;
  // The ltRW locks a commit takes and the ltSIRW locks record locks keep after a transaction.
  int32_t TransactionLockTries = 900;
  int32_t TransactionLockDelayMs = 100;
};

class TKDBDatabaseTableLockManager : public TKDBTableLocking {
 public:
  TKDBDatabaseTableLockManager(TKDBDiskPageManager& pageManager, int32_t maxSessionCount, std::recursive_mutex& cSect);

  // Between tries the wait is half the delay plus a random part of up to the other half. A
  // second ltSIRW of a session on a table is refused. 20203 when a granted byte cannot be
  // locked.
  bool LockTable(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW, int32_t retryDelayMs,
                 int32_t tryCount, TKDBTableLocksFile& locksFile) override;
  // Releasing the session's last count of a physical lock gives its byte to the session's
  // weaker logical locks on the table first. 20202 without the lock (unless ignoreIfNoLock);
  // 20204 when the byte cannot be released, and the lock stays recorded.
  bool UnlockTable(int32_t sessionID, TKDBLockType lockType, bool removeAll, bool ignoreIfNoLock,
                   TKDBTableLocksFile& locksFile) override;
  // Tries delayMs apart until delayMs x tryCount milliseconds have passed since the call. One
  // record lock per session and table: a second one is refused at once. Under the session's
  // ltX, or an ltXIRW taken without AllowXIRWAfterSIRW, the lock is logical. 20205 when the
  // record's byte cannot be locked.
  bool LockRecord(int32_t sessionID, TKDBTableLocksFile& locksFile, int32_t delayMs, int32_t tryCount,
                  const TKDBPageItemID& recordID) override;
  // False without a record lock on the table; 20206 when its byte cannot be released, and the
  // lock stays recorded.
  bool UnlockRecord(int32_t sessionID, TKDBTableLocksFile& locksFile, const TKDBPageItemID& recordID) override;

  // Before a transaction commits: ltRW on every table where the session holds ltXIRW and
  // nothing as strong as ltRW. When one is not granted, those taken are given back and 20233 is
  // raised (20234 when one of them cannot be given back).
  void AddRWLocksBeforeCommit(int32_t sessionID);
  // After a transaction ends: a table where the session still holds a record lock gets ltSIRW
  // (which the record's editor gives back later), then every ltXIRW and ltRW of the session
  // goes. False when such an ltSIRW was not granted; the transaction's locks go all the same.
  bool ClearTransactionLocks(int32_t sessionID);

  // Gives back every lock the session holds, for a session that goes without its cursors having
  // done so.
  void ReleaseSessionLocks(int32_t sessionID);
  // 20201 while the session holds a lock; a session disconnecting must hold none.
  void CheckSessionLocksReleased(int32_t sessionID);
  // A copy of the session's lock list.
  std::vector<TKDBTableLockItem> SessionLocks(int32_t sessionID);

  // Stops using a locks file, before it closes. 30740 while a session holds a lock on its table.
  void ForgetLocksFile(const TKDBTableLocksFile& locksFile) override;

  void SetRetries(const TKDBLockManagerRetries& retries) { FRetries = retries; }

 private:
  using TSection = std::unique_lock<std::recursive_mutex>;

  // Whether locks touch bytes at all: only in a database shared with other processes.
  bool BytesInUse() const;
  // 30741 for a session without a list.
  TKDBTableLockList& Locks(int32_t sessionID);
  void Register(TKDBTableLocksFile& locksFile);
  TKDBTableLocksFile& LocksFileOf(int32_t tablePageNo) const;

  bool LockTableHeld(TSection& section, int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW,
                     int32_t retryDelayMs, int32_t tryCount, TKDBTableLocksFile& locksFile);
  void UnlockTableHeld(TSection& section, int32_t sessionID, TKDBLockType lockType, bool removeAll,
                       bool ignoreIfNoLock, TKDBTableLocksFile& locksFile);
  // One try under the table locks file's lock; a granted ltX keeps that lock.
  bool TryLockTableBytes(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW,
                         TKDBTableLocksFile& locksFile);
  // Releases the byte of a lock that left the session's list; on failure puts it back and raises.
  void ReleaseBytes(TSection& section, int32_t sessionID, const TKDBTableLockItem& removed,
                    TKDBTableLocksFile& locksFile);
  void ReleaseBytesUnderFileLock(TSection& section, int32_t sessionID, const TKDBTableLockItem& removed,
                                 TKDBTableLocksFile& locksFile);
  void MakeWeakerLocksPhysical(int32_t sessionID, TKDBLockType releasedType, TKDBTableLocksFile& locksFile);
  // Runs change under the table locks file's lock: the session's own while it holds ltX, else
  // taken and released around it. False when another holds that lock.
  bool UnderFileLock(int32_t sessionID, TKDBTableLocksFile& locksFile, const std::function<void()>& change);
  bool EnsureRecordLockTableLocks(TSection& section, int32_t sessionID);
  void GiveBackCommitLocks(TSection& section, int32_t sessionID, const std::vector<int32_t>& tablePageNos);

  // Leaves the section for the sleep.
  static void Pause(TSection& section, uint32_t milliseconds);
  uint32_t RetryPause(int32_t retryDelayMs);

  TKDBDiskPageManager& LPageManager;
  int32_t FMaxSessionCount;
  std::recursive_mutex& FCSect;
  std::vector<TKDBTableLockList> FSessionLockList;
  // The locks file last used for each table, by its start page.
  std::map<int32_t, TKDBTableLocksFile*> FLocksFiles;
  TKDBLockManagerRetries FRetries;
  std::minstd_rand FRandom;
};
