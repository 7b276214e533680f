// The locks a disk table takes between processes, and the reads that run under them.

#include "engine/base/KDBException.h"
#include "engine/tables/KDBDiskTableData.h"

namespace {

// Reads wait for a writer's ltRW this long: 2250 tries, 40 ms apart.
constexpr int32_t KReadLockDelayMs = 40;
// Together the two constants give a read 2250 × 40 ms = 90 000 ms, about 90 s, to get its ltS.
// After that BeginRead answers false and the caller's refused() path runs.
constexpr int32_t KReadLockTries = 2250;

}  // namespace

// All three are needed: a locking object, a multi-user database, and an open locks file. When any
// one is missing, every lock and unlock below answers true at once without touching the locks file
// or the page cache.
bool TKDBDiskTableData::UsesLocks() const { return LLocking && LDatabase->MultiUser() && FTableLocksFile; }

void TKDBDiskTableData::NoteLockForPageCache(int32_t sessionID, TKDBLockType lockType, bool locked) {
  TKDBDiskTablePagesCacheManager& cache = PageManager().TablePagesCacheManager();
  // Only ltS and ltRW reach the page cache; any other lock type is granted or released without a
  // note.
  if (lockType == ltS) locked ? cache.TableIsSLocked(sessionID, FTableID) : cache.TableIsSUnlocked(sessionID, FTableID);
  if (lockType == ltRW)
    locked ? cache.TableIsRWLocked(sessionID, FTableID) : cache.TableIsRWUnlocked(sessionID, FTableID);
}

bool TKDBDiskTableData::LockTable(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW, int32_t delayMs,
                                  int32_t tryCount) {
  std::lock_guard lock(CSect());
  if (!UsesLocks()) return true;
  // The page cache hears of a lock only once it is granted, so a refused lock leaves the cache as
  // it was.
  if (!LLocking->LockTable(sessionID, lockType, allowXIRWAfterSIRW, delayMs, tryCount, *FTableLocksFile)) return false;
  NoteLockForPageCache(sessionID, lockType, true);
  return true;
}

bool TKDBDiskTableData::UnlockTable(int32_t sessionID, TKDBLockType lockType, bool removeAll, bool ignoreIfNoLock) {
  std::lock_guard lock(CSect());
  if (!UsesLocks()) return true;
  // As with locking, the cache is told only after the release succeeded.
  if (!LLocking->UnlockTable(sessionID, lockType, removeAll, ignoreIfNoLock, *FTableLocksFile)) return false;
  NoteLockForPageCache(sessionID, lockType, false);
  return true;
}

bool TKDBDiskTableData::LockRecord(int32_t sessionID, int32_t delayMs, int32_t tryCount,
                                   const TKDBPageItemID& recordID) {
  std::lock_guard lock(CSect());
  // Short-circuit: when locks are not used, LLocking and the locks file are never touched.
  return !UsesLocks() || LLocking->LockRecord(sessionID, *FTableLocksFile, delayMs, tryCount, recordID);
}

bool TKDBDiskTableData::UnlockRecord(int32_t sessionID, const TKDBPageItemID& recordID) {
  std::lock_guard lock(CSect());
  return !UsesLocks() || LLocking->UnlockRecord(sessionID, *FTableLocksFile, recordID);
}

void TKDBDiskTableData::RefreshForMultiUser(int32_t sessionID, bool synchronizeTemporaryIndexes, TCounters counters) {
  if (!LDatabase->MultiUser()) return;
  // Recovery comes first, so LoadMostUpdated reads a file that an interrupted writer has already
  // put back in order.
  PageManager().RecoverInterruptedChanges();
  LoadMostUpdated(sessionID, counters);
  // The temporary indexes are synchronised against the state just reloaded. Their pages are
  // committed to the temporary page manager only when the synchronisation reports a change.
  if (synchronizeTemporaryIndexes && FIndexManager->SynchronizeTemporaryIndexes(sessionID))
    FTemporaryPageManager->ApplyChanges(sessionID);
}

bool TKDBDiskTableData::BeginRead(int32_t sessionID, bool synchronizeTemporaryIndexes) {
  // A walking session already holds ltS and has refreshed once, so every read inside the walk
  // skips both steps.
  if (!LDatabase->MultiUser() || FWalkingSessions.contains(sessionID)) return true;
  if (!LockTable(sessionID, ltS, true, KReadLockDelayMs, KReadLockTries)) return false;
  try {
    RefreshForMultiUser(sessionID, synchronizeTemporaryIndexes);
  } catch (...) {
    // If the refresh raises, the ltS just taken is released before rethrowing, so a failed read
    // does not keep the table locked. ignoreIfNoLock keeps this release from failing.
    UnlockTable(sessionID, ltS, false, true);
    throw;
  }
  // The page cache is told only after the lock and the refresh succeeded; EndRead closes this in
  // reverse order.
  PageManager().TablePagesCacheManager().BeginWorkWithTable(sessionID, FTableID);
  return true;
}

void TKDBDiskTableData::EndRead(int32_t sessionID) {
  // Mirrors BeginRead: a walking session keeps its lock and cache work until EndWalk.
  if (!LDatabase->MultiUser() || FWalkingSessions.contains(sessionID)) return;
  PageManager().TablePagesCacheManager().EndWorkWithTable(sessionID, FTableID);
  UnlockTable(sessionID, ltS, false, true);
}

bool TKDBDiskTableData::BeginWalk(int32_t sessionID) {
  std::lock_guard lock(CSect());
  // A nested BeginWalk is not counted, so the first EndWalk ends the walk.
  if (FWalkingSessions.contains(sessionID)) return true;
  // BeginRead runs before the session joins FWalkingSessions; otherwise it would see the session
  // as walking and take no lock.
  if (!BeginRead(sessionID, true)) return false;
  FWalkingSessions.insert(sessionID);
  return true;
}

void TKDBDiskTableData::EndWalk(int32_t sessionID) {
  std::lock_guard lock(CSect());
  // The session is erased before EndRead so that EndRead does not skip it as walking. erase
  // returns 1 only for a walking session, so an EndWalk without a BeginWalk releases nothing.
  if (FWalkingSessions.erase(sessionID) == 1) EndRead(sessionID);
}

TKDBGetRecordResult TKDBDiskTableData::GetRecordBuffer(TKDBTableCursor& cursor, TKDBGetRecordMode mode) {
  std::lock_guard lock(CSect());
  // A refused lock is answered with grrError rather than an exception, unlike the other reads
  // here.
  return UnderReadLock(cursor, true, [&] { return ReadRecordBuffer(cursor, mode); }, [] { return grrError; });
}

void TKDBDiskTableData::SetRecNo(TKDBTableCursor& cursor, int64_t recNo) {
  std::lock_guard lock(CSect());
  UnderReadLock(
      cursor, true,
      [&] {
        MoveToRecNo(cursor, recNo);
        // The dummy result only gives UnderReadLock a value to return; SetRecNo discards it.
        return true;
      },
      KDBRefusedRead<bool>(KDBErrTableLockedOnSetRecNo));
}

int64_t TKDBDiskTableData::GetRecNo(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  return UnderReadLock(cursor, true, [&] { return RecNoOf(cursor); }, KDBRefusedRead<int64_t>(KDBErrTableLockedOnGetRecNo));
}

int64_t TKDBDiskTableData::GetRecordCount(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  // The count comes from FRecordCount as the refresh reloaded it, with no synchronisation of
  // temporary indexes (false).
  return UnderReadLock(cursor, false, [&] { return FRecordManager->FRecordCount; },
                       KDBRefusedRead<int64_t>(KDBErrTableLockedOnRecordCount));
}
