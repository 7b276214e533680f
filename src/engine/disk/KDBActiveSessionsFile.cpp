/*
 * Tracks connections by locking slot bytes of a direct-access file, never reading what the file
 * holds. Every operation goes through UnderFileLock, which takes the whole-file lock, runs one
 * step, releases the lock and raises that operation's own error code when the release fails.
 * CreateFile or OpenFile sets FMaxSessionCount, and CloseFile resets it to 0, so a slot loop run
 * after closing visits no slots. HoldIdleSlot locks one chosen slot, and ReleaseIdleSlot gives it
 * back through the multi-user disconnect.
 */
#include "engine/disk/KDBActiveSessionsFile.h"

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBRetryLock.h"

TKDBActiveSessionsFile::TKDBActiveSessionsFile(TKDBDiskPageManager& pageManager)
    : LPageManager(pageManager), FHandle(pageManager, ptActiveSessionList) {}

int32_t TKDBActiveSessionsFile::CreateFile(int32_t maxSessionCount) {
  const int32_t startPageNo = FHandle.CreateFile(maxSessionCount);
  FMaxSessionCount = maxSessionCount;
  return startPageNo;
}

void TKDBActiveSessionsFile::OpenFile(int32_t startPageNo) {
  FHandle.OpenFile(startPageNo);
  FMaxSessionCount = FHandle.GetSize();
}

void TKDBActiveSessionsFile::CloseFile() {
  FHandle.CloseFile();
  FMaxSessionCount = 0;
}

template <typename TAction>
auto TKDBActiveSessionsFile::UnderFileLock(const TKDBErrorCode& unlockFailed, TAction&& action) -> decltype(action()) {
  // The wait is bounded; when it runs out the work goes on without the lock, and giving back the
  // lock that was never taken reports the failure.
  RetryLock(KDBLockTries, KDBLockPauseMs, [this] { return FHandle.LockFile(); });
  // If action throws, this guard unlocks the file while the stack unwinds. On a normal return Done
  // is set first, so the file is unlocked only once, by the checked call below.
  struct TUnlockOnError {
    TKDBInternalDBDirectAccessFile& File;
    bool Done = false;
    ~TUnlockOnError() {
      if (!Done) File.UnlockFile();
    }
  } unlockOnError{FHandle};
  auto result = action();
  unlockOnError.Done = true;
  if (!FHandle.UnlockFile()) throw EKDBException(unlockFailed);
  return result;
}

int32_t TKDBActiveSessionsFile::MultiUserConnect() {
  if (!LPageManager.MultiUser()) return 0;
  // Takes the lowest-numbered slot whose byte lock succeeds. With four slots, 0 and 1 held
  // elsewhere, it answers 2.
  return UnderFileLock(KDBErrUnlockSessionsOnConnect, [this] {
    for (int32_t slot = 0; slot < FMaxSessionCount; ++slot)
      if (FHandle.LockByte(slot)) return slot;
    throw EKDBException(KDBErrNoFreeSessionSlot);
  });
}

void TKDBActiveSessionsFile::MultiUserDisconnect(int32_t sessionID) {
  UnderFileLock(KDBErrUnlockSessionsOnDisconnect, [&] {
    // A sessionID outside 0 to FMaxSessionCount-1 raises the same error as a slot that was not
    // held, and no byte is touched.
    if (sessionID < 0 || sessionID >= FMaxSessionCount || !FHandle.UnlockByte(sessionID))
      throw EKDBException(KDBErrCannotDisconnectSession);
    return 0;
  });
}

bool TKDBActiveSessionsFile::HoldIdleSlot(int32_t slot) {
  return UnderFileLock(KDBErrUnlockSessionsOnConnect, [&] { return FHandle.LockByte(slot); });
}

void TKDBActiveSessionsFile::ReleaseIdleSlot(int32_t slot) { MultiUserDisconnect(slot); }

bool TKDBActiveSessionsFile::SingleUserConnect() {
  return UnderFileLock(KDBErrUnlockSessionsOnSingleUserConnect, [this] {
    // Refuses at once when any slot in the range is already locked.
    if (FHandle.IsRegionLocked(0, FMaxSessionCount)) return false;
    for (int32_t slot = 0; slot < FMaxSessionCount; ++slot) {
      if (FHandle.LockByte(slot)) continue;
      // Someone took a slot after all (a read-only handle cannot keep others out completely):
      // give back what was taken and stay out of the way.
      while (slot-- > 0) FHandle.UnlockByte(slot);
      return false;
    }
    return true;
  });
}

void TKDBActiveSessionsFile::SingleUserDisconnect() {
  UnderFileLock(KDBErrUnlockSessionsOnSingleUserDisconnect, [this] {
    // Unlock results are ignored, so a slot this process does not hold raises no error.
    for (int32_t slot = 0; slot < FMaxSessionCount; ++slot) FHandle.UnlockByte(slot);
    return 0;
  });
}

int32_t TKDBActiveSessionsFile::GetDBFileConnectionsCount() {
  return UnderFileLock(KDBErrUnlockSessionsOnCount, [this] {
    int32_t count = 0;
    for (int32_t slot = 0; slot < FMaxSessionCount; ++slot)
      if (FHandle.IsByteLocked(slot)) ++count;
    return count;
  });
}
