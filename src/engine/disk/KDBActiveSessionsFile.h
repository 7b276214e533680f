#pragma once
// The session slots of a database: a direct-access file of page type 5 with one byte per
// possible connection. Its content is never read, only locked: a connected multi-user session
// holds the lock on its slot byte (its slot number is its session ID), a single-user process
// holds all of them. A process that dies loses its locks, which frees its slots for others.
//
// Connects and disconnects are serialised between processes by the file lock (the first byte of
// the start page).

#include <cstdint>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBInternalDBDirectAccessFile.h"

class TKDBActiveSessionsFile {
 public:
  explicit TKDBActiveSessionsFile(TKDBDiskPageManager& pageManager);

  // Creates the file with one slot per connection and answers its start page.
  int32_t CreateFile(int32_t maxSessionCount);
  // The slot count is the stored size, limited to what the chain holds.
  void OpenFile(int32_t startPageNo);
  void CloseFile();
  bool IsOpened() const { return FHandle.IsOpened(); }
  int32_t StartPageNo() const { return FHandle.StartPageNo(); }
  int32_t MaxSessionCount() const { return FMaxSessionCount; }

  // Locks the first free slot and answers its number (0 without locking anything when the
  // database is not open in multi-user mode). 20094 when no slot is free, 20093 when the file
  // lock cannot be released.
  int32_t MultiUserConnect();
  // Unlocks the session's slot: 20095 when it was not held, 20096 when the file lock cannot be
  // released.
  void MultiUserDisconnect(int32_t sessionID);
  // Locks every slot when none is locked by anyone; false (and nothing locked) otherwise. 20240
  // when the file lock cannot be released.
  bool SingleUserConnect();
  // Unlocks every slot; 20241 when the file lock cannot be released.
  void SingleUserDisconnect();
  // Locks a slot nobody holds, for work on what its last holder left behind (false when somebody
  // holds it, this process included); ReleaseIdleSlot gives it back.
  bool HoldIdleSlot(int32_t slot);
  void ReleaseIdleSlot(int32_t slot);
  // The slots locked by anyone, this process included; 30484 when the file lock cannot be
  // released.
  int32_t GetDBFileConnectionsCount();

 private:
  // Runs action under the file lock; raises errorCode when the lock cannot be given back.
  template <typename TAction>
  auto UnderFileLock(const TKDBErrorCode& unlockFailed, TAction&& action) -> decltype(action());

  TKDBDiskPageManager& LPageManager;
  TKDBInternalDBDirectAccessFile FHandle;
  int32_t FMaxSessionCount = 0;
};
