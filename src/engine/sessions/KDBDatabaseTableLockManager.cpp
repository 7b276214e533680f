/*
 * Keeps each session's list of table and record locks and mirrors them as bytes in each table's
 * locks file when the page manager reports multi-user and not exclusive. An entry is physical when
 * it owns bytes, or logical when another lock the session holds on that table covers it; releasing
 * a physical table lock first passes bytes to weaker logical ones. Work on the locks runs under
 * the database's critical section, given up only during the sleeps between tries. Locks files are
 * registered by their table's start page number on first use and forgotten only when no session
 * holds a lock on that table.
 */
#include "engine/sessions/KDBDatabaseTableLockManager.h"

#include <algorithm>
#include <chrono>

#include "engine/base/KDBException.h"
#include "platform/os/Clock.h"

// The lock lists are indexed by session ID, one per allowed session; a negative count gives none,
// so Locks then refuses every ID. The generator is seeded from std::random_device for the retry
// jitter.
TKDBDatabaseTableLockManager::TKDBDatabaseTableLockManager(TKDBDiskPageManager& pageManager, int32_t maxSessionCount,
                                                           std::recursive_mutex& cSect)
    : LPageManager(pageManager),
      FMaxSessionCount(maxSessionCount),
      FCSect(cSect),
      FSessionLockList(static_cast<size_t>(std::max(maxSessionCount, 0))),
      FRandom(std::random_device{}()) {}

// When false, the lock and unlock calls below return success without recording anything or
// touching the locks file.
bool TKDBDatabaseTableLockManager::BytesInUse() const { return LPageManager.MultiUser() && !LPageManager.Exclusive(); }

TKDBTableLockList& TKDBDatabaseTableLockManager::Locks(int32_t sessionID) {
  // Valid IDs run from 0 to the count minus one; with a count of 4, ID 4 or -1 throws with both
  // numbers.
  if (sessionID < 0 || sessionID >= FMaxSessionCount)
    throw EKDBException(KDBErrInvalidLockSessionID, {sessionID, FMaxSessionCount});
  return FSessionLockList[sessionID];
}

void TKDBDatabaseTableLockManager::Register(TKDBTableLocksFile& locksFile) {
  // Registering the same file again under its page number changes nothing.
  FLocksFiles[locksFile.StartPageNo()] = &locksFile;
}

TKDBTableLocksFile& TKDBDatabaseTableLockManager::LocksFileOf(int32_t tablePageNo) const {
  // Every lock was taken through its table's locks file, and a file is forgotten only when no
  // lock is left on its table.
  return *FLocksFiles.at(tablePageNo);
}

void TKDBDatabaseTableLockManager::Pause(TSection& section, uint32_t milliseconds) {
  // Other threads can take and release locks while this one sleeps, so lock-list state read before
  // the pause must be read again after it.
  section.unlock();
  OSSleep(milliseconds);
  section.lock();
}

uint32_t TKDBDatabaseTableLockManager::RetryPause(int32_t retryDelayMs) {
  // The pause is a random value from half the delay up to one millisecond under the full delay: a
  // delay of 50 gives 25 to 49 ms, while 0, 1 or a negative delay gives no pause.
  const uint32_t half = static_cast<uint32_t>(std::max(retryDelayMs, 0)) / 2;
  if (half == 0) return 0;
  return half + std::uniform_int_distribution<uint32_t>(0, half - 1)(FRandom);
}

// Runs change while this handle holds the file lock and reports whether it ran: false when the
// file lock could not be taken, in which case nothing changed. An exception from change releases
// the file lock and passes on.
bool TKDBDatabaseTableLockManager::UnderFileLock(int32_t sessionID, TKDBTableLocksFile& locksFile,
                                                 const std::function<void()>& change) {
  // ltX is never logical (no other type is as strong), and its holder keeps the file lock.
  if (Locks(sessionID).LockExists(ltX, locksFile.StartPageNo())) {
    change();
    return true;
  }
  if (!locksFile.LockFile()) return false;
  try {
    change();
  } catch (...) {
    locksFile.UnlockFile();
    throw;
  }
  // Releasing a lock this handle holds cannot be refused.
  locksFile.UnlockFile();
  return true;
}

// ---- table locks -----------------------------------------------------------------------------

bool TKDBDatabaseTableLockManager::LockTable(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW,
                                             int32_t retryDelayMs, int32_t tryCount, TKDBTableLocksFile& locksFile) {
  // Only the byte-keeping mode takes the section; the retries in LockTableHeld run under it,
  // released only during pauses.
  if (!BytesInUse()) return true;
  TSection section(FCSect);
  return LockTableHeld(section, sessionID, lockType, allowXIRWAfterSIRW, retryDelayMs, tryCount, locksFile);
}

// Order of checks: the same type already held is counted again as a logical entry, except a second
// ltSIRW, which is refused; a stronger type held also gives a logical entry; only otherwise are
// bytes tried, tryCount times with a pause between tries and none after the last. With tryCount 20
// and a delay of 50 that is up to 20 tries and 19 pauses of 25 to 49 ms; a tryCount of 0 or less
// returns false at once.
bool TKDBDatabaseTableLockManager::LockTableHeld(TSection& section, int32_t sessionID, TKDBLockType lockType,
                                                 bool allowXIRWAfterSIRW, int32_t retryDelayMs, int32_t tryCount,
                                                 TKDBTableLocksFile& locksFile) {
  // Registered before anything can fail, so LocksFileOf later finds the file during commit,
  // clearing and session release.
  Register(locksFile);
  TKDBTableLockList& locks = Locks(sessionID);
  const int32_t table = locksFile.StartPageNo();
  if (locks.LockExists(lockType, table)) {
    if (lockType == ltSIRW) return false;
    // Logical: the bytes were set for the first entry of this type.
    locks.AddLock(lockType, table, allowXIRWAfterSIRW, false);
    return true;
  }
  if (locks.StrongerLockExists(lockType, table)) {
    locks.AddLock(lockType, table, allowXIRWAfterSIRW, false);
    return true;
  }
  for (int32_t attempt = 1; attempt <= tryCount; ++attempt) {
    if (TryLockTableBytes(sessionID, lockType, allowXIRWAfterSIRW, locksFile)) {
      // Physical: this entry owns the bytes, or for ltX the file lock still held.
      locks.AddLock(lockType, table, allowXIRWAfterSIRW, true);
      return true;
    }
    if (attempt < tryCount) Pause(section, RetryPause(retryDelayMs));
  }
  return false;
}

// One try under the file lock: false when the file lock is busy or the locks file does not allow
// the lock for this session, true only once the bytes are set. Failing to set allowed bytes is an
// error rather than a busy table, so it throws after giving the file lock back.
bool TKDBDatabaseTableLockManager::TryLockTableBytes(int32_t sessionID, TKDBLockType lockType,
                                                     bool allowXIRWAfterSIRW, TKDBTableLocksFile& locksFile) {
  if (!locksFile.LockFile()) return false;
  bool granted = false;
  try {
    if (locksFile.IsTableLockAllowed(sessionID, lockType, allowXIRWAfterSIRW)) {
      if (lockType == ltX) return true;  // the file lock is the exclusive lock
      if (!locksFile.LockTable(sessionID, lockType)) throw EKDBException(KDBErrCannotSetTableLock);
      granted = true;
    }
  } catch (...) {
    locksFile.UnlockFile();
    throw;
  }
  locksFile.UnlockFile();
  return granted;
}

// Returns true on every path that returns; failures surface as exceptions from the release.
bool TKDBDatabaseTableLockManager::UnlockTable(int32_t sessionID, TKDBLockType lockType, bool removeAll,
                                               bool ignoreIfNoLock, TKDBTableLocksFile& locksFile) {
  if (!BytesInUse()) return true;
  TSection section(FCSect);
  UnlockTableHeld(section, sessionID, lockType, removeAll, ignoreIfNoLock, locksFile);
  return true;
}

void TKDBDatabaseTableLockManager::UnlockTableHeld(TSection& section, int32_t sessionID, TKDBLockType lockType,
                                                   bool removeAll, bool ignoreIfNoLock,
                                                   TKDBTableLocksFile& locksFile) {
  Register(locksFile);
  TKDBTableLockList& locks = Locks(sessionID);
  const int32_t table = locksFile.StartPageNo();
  // With ignoreIfNoLock, a lock of this type the session does not hold is skipped silently.
  if (ignoreIfNoLock && !locks.LockExists(lockType, table)) return;
  const std::optional<TKDBTableLockItem> removed = locks.RemoveLock(lockType, table, removeAll);
  // Removing a logical entry changes only the list; bytes are given back only for the entry that
  // owned them.
  if (removed && removed->Physical) ReleaseBytes(section, sessionID, *removed, locksFile);
}

// ---- giving bytes back -----------------------------------------------------------------------

void TKDBDatabaseTableLockManager::ReleaseBytes(TSection& section, int32_t sessionID, const TKDBTableLockItem& removed,
                                                TKDBTableLocksFile& locksFile) {
  // If giving the bytes back fails, the entry is put back in the list, so the list still shows the
  // bytes that remain set.
  try {
    if (removed.LockType != ltX) {
      ReleaseBytesUnderFileLock(section, sessionID, removed, locksFile);
      return;
    }
    // The file lock is still ours until the weaker locks have their bytes.
    MakeWeakerLocksPhysical(sessionID, ltX, locksFile);
    // Releasing the file lock is what ends the ltX itself.
    if (!locksFile.UnlockFile()) throw EKDBException(KDBErrCannotUnlockTable);
  } catch (...) {
    Locks(sessionID).RestoreLock(removed);
    throw;
  }
}

// Record locks release the session's record bytes; table locks first pass bytes to weaker logical
// entries, then release their own type's bytes. Tries FRetries.UnlockTries times to get the file
// lock, pausing FRetries.UnlockPauseMs between tries, and throws the matching error when it never
// gets it. An exception thrown by the release itself passes on at once and is not retried.
void TKDBDatabaseTableLockManager::ReleaseBytesUnderFileLock(TSection& section, int32_t sessionID,
                                                             const TKDBTableLockItem& removed,
                                                             TKDBTableLocksFile& locksFile) {
  // ltU entries are the record locks that LockRecord adds.
  const bool isRecordLock = removed.LockType == ltU;
  const TKDBErrorCode& failure = isRecordLock ? KDBErrCannotUnlockRecord : KDBErrCannotUnlockTable;
  const auto release = [&] {
    if (!isRecordLock) MakeWeakerLocksPhysical(sessionID, removed.LockType, locksFile);
    const bool released =
        isRecordLock ? locksFile.UnlockRecord(sessionID) : locksFile.UnlockTable(sessionID, removed.LockType);
    if (!released) throw EKDBException(failure);
  };
  for (int32_t attempt = 1; attempt <= FRetries.UnlockTries; ++attempt) {
    if (UnderFileLock(sessionID, locksFile, release)) return;
    if (attempt < FRetries.UnlockTries) Pause(section, FRetries.UnlockPauseMs);
  }
  throw EKDBException(failure);
}

// Sets the bytes of each weaker logical entry on this table, record bytes with the entry's record
// ID for ltU and table bytes otherwise, and marks it physical. The caller must hold the file lock.
// It throws at the first failure, and entries already passed stay physical.
void TKDBDatabaseTableLockManager::MakeWeakerLocksPhysical(int32_t sessionID, TKDBLockType releasedType,
                                                           TKDBTableLocksFile& locksFile) {
  TKDBTableLockList& locks = Locks(sessionID);
  const int32_t table = locksFile.StartPageNo();
  // A copy, since SetPhysicalLock changes the list during the loop.
  const std::vector<TKDBTableLockItem> items = locks.Items();
  for (const TKDBTableLockItem& item : items) {
    if (!TKDBTableLockList::IsWeakerNonPhysicalLock(item, releasedType, table)) continue;
    if (item.LockType == ltU) {
      if (!locksFile.LockRecord(sessionID, item.RecordID)) throw EKDBException(KDBErrCannotPassRecordLock);
    } else if (!locksFile.LockTable(sessionID, item.LockType)) {
      throw EKDBException(KDBErrCannotPassTableLock);
    }
    locks.SetPhysicalLock(item.LockType, table);
  }
}

// ---- record locks ----------------------------------------------------------------------------

bool TKDBDatabaseTableLockManager::LockRecord(int32_t sessionID, TKDBTableLocksFile& locksFile, int32_t delayMs,
                                              int32_t tryCount, const TKDBPageItemID& recordID) {
  if (!BytesInUse()) return true;
  using TClock = std::chrono::steady_clock;
  // The whole wait is delayMs times tryCount, with negatives counted as 0; with 50 and 20 the
  // deadline is 1000 ms away. The product is taken in 64 bits, so large values do not overflow.
  const TClock::time_point deadline =
      TClock::now() + std::chrono::milliseconds(static_cast<int64_t>(std::max(delayMs, 0)) * std::max(tryCount, 0));
  TSection section(FCSect);
  Register(locksFile);
  TKDBTableLockList& locks = Locks(sessionID);
  const int32_t table = locksFile.StartPageNo();
  // A session holds at most one record lock per table; asking for a second one fails.
  if (locks.LockExists(ltU, table)) return false;
  // No other session edits rows of the table beside these locks.
  if (locks.LockExists(ltX, table) || locks.LockExists(ltXIRW, table, false)) {
    // A logical record lock: no bytes are set.
    locks.AddLock(ltU, table, false, false, recordID);
    return true;
  }
  // With no tries allowed it fails before touching the file.
  if (tryCount <= 0) return false;
  // The wait is bounded by time: tries delayMs apart until the whole wait has passed, and one
  // more at its end.
  while (true) {
    bool locked = false;
    // If the file lock is busy, change does not run and locked stays false, so a busy file is
    // waited out like a busy record.
    UnderFileLock(sessionID, locksFile, [&] {
      if (locksFile.IsRecordLockedByAnyOtherSession(sessionID, recordID)) return;
      if (!locksFile.LockRecord(sessionID, recordID)) throw EKDBException(KDBErrCannotLockRecord);
      locked = true;
    });
    if (locked) {
      locks.AddLock(ltU, table, false, true, recordID);
      return true;
    }
    const TClock::time_point now = TClock::now();
    if (now >= deadline) break;
    // Rounded up, so a remainder under one millisecond still gives a pause; with 30.2 ms left and
    // a delay of 50 the pause is 31 ms, and the loop tries once more before breaking at the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    Pause(section, static_cast<uint32_t>(std::min<int64_t>(delayMs, left)));
  }
  return false;
}

// The record ID is not used: the session's one ltU on the table is removed, whichever record it
// names. Returns false when there is none.
bool TKDBDatabaseTableLockManager::UnlockRecord(int32_t sessionID, TKDBTableLocksFile& locksFile,
                                                const TKDBPageItemID& /*recordID*/) {
  if (!BytesInUse()) return true;
  TSection section(FCSect);
  Register(locksFile);
  TKDBTableLockList& locks = Locks(sessionID);
  const int32_t table = locksFile.StartPageNo();
  if (!locks.LockExists(ltU, table)) return false;
  const std::optional<TKDBTableLockItem> removed = locks.RemoveLock(ltU, table, true);
  if (removed->Physical) ReleaseBytes(section, sessionID, *removed, locksFile);
  return true;
}

// ---- transactions ----------------------------------------------------------------------------

void TKDBDatabaseTableLockManager::AddRWLocksBeforeCommit(int32_t sessionID) {
  // Finds the tables changed under ltXIRW that have no ltRW or stronger lock, and takes an ltRW on
  // each with allowXIRWAfterSIRW set and the transaction retry settings.
  if (!BytesInUse()) return;
  TSection section(FCSect);
  const TKDBTableLockList& locks = Locks(sessionID);
  // Collected first because LockTableHeld adds entries to the list being read.
  std::vector<int32_t> changedTables;
  for (const TKDBTableLockItem& item : locks.Items()) {
    if (item.LockType != ltXIRW) continue;
    const bool writeLockHeld =
        locks.LockExists(ltRW, item.TablePageNo) || locks.StrongerLockExists(ltRW, item.TablePageNo);
    if (!writeLockHeld) changedTables.push_back(item.TablePageNo);
  }
  std::vector<int32_t> taken;
  for (int32_t table : changedTables) {
    if (!LockTableHeld(section, sessionID, ltRW, true, FRetries.TransactionLockDelayMs, FRetries.TransactionLockTries,
                       LocksFileOf(table))) {
      // Locks taken by this call are given back before the error, so a failed commit keeps only
      // the locks held on entry, unless giving them back fails, which throws its own error
      // instead.
      GiveBackCommitLocks(section, sessionID, taken);
      throw EKDBException(KDBErrCommitTableLocksFailed);
    }
    taken.push_back(table);
  }
}

// Stops at the first table whose ltRW cannot be given back and reports it as
// KDBErrCommitTableLocksNotReleased.
void TKDBDatabaseTableLockManager::GiveBackCommitLocks(TSection& section, int32_t sessionID,
                                                       const std::vector<int32_t>& tablePageNos) {
  for (int32_t table : tablePageNos) {
    try {
      UnlockTableHeld(section, sessionID, ltRW, false, false, LocksFileOf(table));
    } catch (const EKDBException&) {
      throw EKDBException(KDBErrCommitTableLocksNotReleased);
    }
  }
}

// Tables with record locks get their ltSIRW before the ltXIRW and ltRW entries are released, so on
// those tables it is already in place when the transaction locks go. The result only tells whether
// every ltSIRW was obtained; the transaction locks are cleared either way.
bool TKDBDatabaseTableLockManager::ClearTransactionLocks(int32_t sessionID) {
  if (!BytesInUse()) return true;
  TSection section(FCSect);
  const bool ensured = EnsureRecordLockTableLocks(section, sessionID);
  std::vector<TKDBTableLockItem> transactionLocks;
  for (const TKDBTableLockItem& item : Locks(sessionID).Items())
    if (item.LockType == ltXIRW || item.LockType == ltRW) transactionLocks.push_back(item);
  for (const TKDBTableLockItem& item : transactionLocks)
    UnlockTableHeld(section, sessionID, item.LockType, true, true, LocksFileOf(item.TablePageNo));
  return ensured;
}

// Takes an ltSIRW on each table holding a record lock, skipping tables that already have one.
// Results are combined with &= so every table is still tried; the result is false if any try
// failed.
bool TKDBDatabaseTableLockManager::EnsureRecordLockTableLocks(TSection& section, int32_t sessionID) {
  std::vector<int32_t> recordLockTables;
  for (const TKDBTableLockItem& item : Locks(sessionID).Items())
    if (item.LockType == ltU) recordLockTables.push_back(item.TablePageNo);
  bool ensured = true;
  for (int32_t table : recordLockTables) {
    // The record's editor gives back an ltSIRW when it is done; a second one would be refused.
    if (Locks(sessionID).LockExists(ltSIRW, table)) continue;
    ensured &= LockTableHeld(section, sessionID, ltSIRW, false, FRetries.TransactionLockDelayMs,
                             FRetries.TransactionLockTries, LocksFileOf(table));
  }
  return ensured;
}

// ---- sessions and tables ---------------------------------------------------------------------

void TKDBDatabaseTableLockManager::ReleaseSessionLocks(int32_t sessionID) {
  TSection section(FCSect);
  std::vector<TKDBTableLockItem> items = Locks(sessionID).Items();
  // Logical locks go first, so that no byte is passed on; ltX goes last, since the others' bytes
  // change under the file lock it keeps.
  const auto order = [](const TKDBTableLockItem& item) { return !item.Physical ? 0 : item.LockType == ltX ? 2 : 1; };
  // stable_sort keeps list order within each group: logical entries, then physical ones other than
  // ltX, then ltX.
  std::stable_sort(items.begin(), items.end(),
                   [&](const TKDBTableLockItem& a, const TKDBTableLockItem& b) { return order(a) < order(b); });
  for (const TKDBTableLockItem& item : items) {
    TKDBTableLocksFile& locksFile = LocksFileOf(item.TablePageNo);
    // Each entry is removed together with all entries of its type on the table, and its bytes are
    // given back only if it owned them.
    const std::optional<TKDBTableLockItem> removed = Locks(sessionID).RemoveLock(item.LockType, item.TablePageNo, true);
    if (removed->Physical) ReleaseBytes(section, sessionID, *removed, locksFile);
  }
}

void TKDBDatabaseTableLockManager::CheckSessionLocksReleased(int32_t sessionID) {
  // Under the section, so no other thread changes the list during the check.
  TSection section(FCSect);
  Locks(sessionID).CheckEmpty();
}

std::vector<TKDBTableLockItem> TKDBDatabaseTableLockManager::SessionLocks(int32_t sessionID) {
  // A copy; later changes to the session's locks do not show in it.
  TSection section(FCSect);
  return Locks(sessionID).Items();
}

// The file is found by address. An unknown file is ignored; a file whose table still has a lock in
// any session's list throws with the page number and stays registered.
void TKDBDatabaseTableLockManager::ForgetLocksFile(const TKDBTableLocksFile& locksFile) {
  TSection section(FCSect);
  const auto registered = std::find_if(FLocksFiles.begin(), FLocksFiles.end(),
                                       [&](const auto& entry) { return entry.second == &locksFile; });
  if (registered == FLocksFiles.end()) return;
  const int32_t table = registered->first;
  for (const TKDBTableLockList& locks : FSessionLockList)
    if (locks.HoldsTable(table)) throw EKDBException(KDBErrLocksOfClosedTable, {table});
  FLocksFiles.erase(registered);
}
