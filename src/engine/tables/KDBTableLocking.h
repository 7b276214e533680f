#pragma once
// What a table asks of its database about locks between processes: table locks by type and one
// record lock per session and table, kept on the lock bytes of the table's locks file. The
// database's lock manager implements it; a table of a single-user database has none and every
// lock is granted at once.
//
// A lock that is not granted after the tries is answered with false; the caller raises its own
// message.

#include <cstdint>

#include "engine/disk/KDBLockType.h"
#include "engine/disk/KDBPageItemID.h"
#include "engine/disk/KDBTableLocksFile.h"

class TKDBTableLocking {
 public:
  virtual ~TKDBTableLocking() = default;

  // Tries up to tryCount times, about retryDelayMs apart.
  virtual bool LockTable(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW, int32_t retryDelayMs,
                         int32_t tryCount, TKDBTableLocksFile& locksFile) = 0;
  // Gives one count of the lock back (every count with removeAll); without the lock 20202, unless
  // ignoreIfNoLock.
  virtual bool UnlockTable(int32_t sessionID, TKDBLockType lockType, bool removeAll, bool ignoreIfNoLock,
                           TKDBTableLocksFile& locksFile) = 0;
  // Waits at most delayMs x tryCount milliseconds for another session's lock on the record.
  virtual bool LockRecord(int32_t sessionID, TKDBTableLocksFile& locksFile, int32_t delayMs, int32_t tryCount,
                          const TKDBPageItemID& recordID) = 0;
  virtual bool UnlockRecord(int32_t sessionID, TKDBTableLocksFile& locksFile, const TKDBPageItemID& recordID) = 0;
  // The table closes its locks file.
  virtual void ForgetLocksFile(const TKDBTableLocksFile& locksFile) = 0;
};
