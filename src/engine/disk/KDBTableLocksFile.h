#pragma once
// The lock bytes of one table: a direct-access file of page type 7 of 12 x N bytes, N being the
// maximum number of connections (one lock byte per session and lock type, and the record each
// session has locked):
//
//   L x N + s            session s holds table lock type L (ltIS 0 .. ltU 5); ltX has no byte
//   5 x N + s            session s holds a record lock (the same byte as its ltU lock)
//   6 x N + 6 x s .. +5  the record session s has locked (PageNo int32, PageItemNo uint16)
//
// The lock bytes are tested by trying to lock them; only the record slots hold data. Changes of
// a table's lock bytes are made under the file lock (the first byte of the start page), which a
// session holding ltX keeps for as long as it holds it. The rules for taking these locks belong
// to the lock manager; this class only maps them onto bytes.

#include <cstdint>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBInternalDBDirectAccessFile.h"
#include "engine/disk/KDBLockType.h"
#include "engine/disk/KDBPageItemID.h"

inline constexpr int32_t KDBTableLocksBytesPerSession = 12;

class TKDBTableLocksFile {
 public:
  explicit TKDBTableLocksFile(TKDBDiskPageManager& pageManager);

  // Creates the file for maxSessionCount sessions in the system session; answers its start page.
  int32_t CreateFile(int32_t maxSessionCount);
  // The session count is the size divided by 12.
  void OpenFile(int32_t startPageNo);
  // Removes the file's pages in the system session and closes it.
  void DeleteFile();
  void CloseFile();
  bool IsOpened() const { return FHandle.IsOpened(); }
  int32_t StartPageNo() const { return FHandle.StartPageNo(); }
  int32_t MaxSessionCount() const { return FMaxSessionCount; }

  // Locks / unlocks the session's byte of the lock type; false for ltX, which has none. 20200
  // for a session without bytes.
  bool LockTable(int32_t sessionID, TKDBLockType lockType);
  bool UnlockTable(int32_t sessionID, TKDBLockType lockType);
  // Whether another session holds the lock type (false for ltX).
  bool IsTableLockedByAnyOtherSession(int32_t sessionID, TKDBLockType lockType);
  // Whether no other session holds a type the requested one is incompatible with. With
  // allowXIRWAfterSIRW, ltXIRW is not refused for another session's ltSIRW.
  bool IsTableLockAllowed(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW);
  // Locks the session's record byte and, when granted, records which record it holds.
  bool LockRecord(int32_t sessionID, const TKDBPageItemID& recordID);
  bool UnlockRecord(int32_t sessionID);
  // Whether another session holds a record lock on recordID.
  bool IsRecordLockedByAnyOtherSession(int32_t sessionID, const TKDBPageItemID& recordID);
  bool LockFile() { return FHandle.LockFile(); }
  bool UnlockFile() { return FHandle.UnlockFile(); }

 private:
  // "Nil pointer occured" with errorCode when the file is not open.
  void CheckOpened(const TKDBErrorCode& notOpened) const;
  // The session's byte of the lock type; 20200 when the session has none.
  int32_t LockByteNo(int32_t sessionID, TKDBLockType lockType) const;
  int32_t RecordSlotNo(int32_t sessionID) const;
  bool LockedByOthers(int32_t sessionID, TKDBLockType lockType);

  TKDBInternalDBDirectAccessFile FHandle;
  int32_t FMaxSessionCount = 0;
};
