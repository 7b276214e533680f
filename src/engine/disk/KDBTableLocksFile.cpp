/*
 * Turns table and record lock requests for one table into byte locks on a direct-access file, and
 * keeps in that file which record each session has locked. FMaxSessionCount fixes every byte
 * position. CreateFile or OpenFile sets it and CloseFile resets it to 0, so before either has run
 * no session has a byte and lock calls raise. Queries about other sessions test the row of one
 * lock type around the caller's own byte. Record queries then read the slots of only those
 * sessions whose record byte is held.
 */
#include "engine/disk/KDBTableLocksFile.h"

#include <array>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBPageHeader.h"

namespace {

// The record lock shares its byte with the session's ltU table lock.
constexpr TKDBLockType KDBRecordLockType = ltU;
// The record slots follow the six rows of lock bytes.
constexpr int32_t KDBRecordSlotsRow = 6;

}  // namespace

TKDBTableLocksFile::TKDBTableLocksFile(TKDBDiskPageManager& pageManager) : FHandle(pageManager, ptTableLocks) {}

int32_t TKDBTableLocksFile::CreateFile(int32_t maxSessionCount) {
  const int32_t startPageNo = FHandle.CreateFile(KDBTableLocksBytesPerSession * maxSessionCount);
  FMaxSessionCount = maxSessionCount;
  return startPageNo;
}

void TKDBTableLocksFile::OpenFile(int32_t startPageNo) {
  FHandle.OpenFile(startPageNo);
  // The count is not stored but derived from the size. A 120-byte file opens as 10 sessions, and a
  // size that is not a multiple of 12 drops the remainder.
  FMaxSessionCount = FHandle.GetSize() / KDBTableLocksBytesPerSession;
}

void TKDBTableLocksFile::DeleteFile() {
  FHandle.DeleteFile(FHandle.StartPageNo());
  CloseFile();
}

void TKDBTableLocksFile::CloseFile() {
  FHandle.CloseFile();
  FMaxSessionCount = 0;
}

void TKDBTableLocksFile::CheckOpened(const TKDBErrorCode& notOpened) const {
  if (!FHandle.IsOpened()) throw EKDBException(notOpened);
}

// Rows are laid out by lock type. With 10 sessions, session 3's ltU byte (type 5) is 5 x 10 + 3 =
// 53. An ID outside 0 .. count-1 would land in another type's row, so it raises instead.
int32_t TKDBTableLocksFile::LockByteNo(int32_t sessionID, TKDBLockType lockType) const {
  if (sessionID < 0 || sessionID >= FMaxSessionCount)
    throw EKDBException(KDBErrNoTableLockByte);
  return lockType * FMaxSessionCount + sessionID;
}

int32_t TKDBTableLocksFile::RecordSlotNo(int32_t sessionID) const {
  // With 10 sessions the slots start at byte 60, and session 3's slot is at 60 + 3 x
  // KDBPageItemIDSize.
  return KDBRecordSlotsRow * FMaxSessionCount + KDBPageItemIDSize * sessionID;
}

bool TKDBTableLocksFile::LockTable(int32_t sessionID, TKDBLockType lockType) {
  CheckOpened(KDBErrLockTableNotOpened);
  // ltX is tested first, so for ltX no byte is looked up and an out-of-range session ID does not
  // raise.
  return lockType != ltX && FHandle.LockByte(LockByteNo(sessionID, lockType));
}

bool TKDBTableLocksFile::UnlockTable(int32_t sessionID, TKDBLockType lockType) {
  CheckOpened(KDBErrUnlockTableNotOpened);
  return lockType != ltX && FHandle.UnlockByte(LockByteNo(sessionID, lockType));
}

bool TKDBTableLocksFile::LockedByOthers(int32_t sessionID, TKDBLockType lockType) {
  if (lockType == ltX) return false;
  const int32_t own = LockByteNo(sessionID, lockType);
  const int32_t rowStart = lockType * FMaxSessionCount;
  // The two regions cover the type's row except the caller's own byte. For ltU, 10 sessions and
  // session 3 they are bytes 50..52 and 54..59. For session 0 the first region has length 0, and
  // for the last session the second does. The callers check that the file is open.
  return FHandle.IsRegionLocked(rowStart, own - rowStart) ||
         FHandle.IsRegionLocked(own + 1, rowStart + FMaxSessionCount - own - 1);
}

bool TKDBTableLocksFile::IsTableLockedByAnyOtherSession(int32_t sessionID, TKDBLockType lockType) {
  CheckOpened(KDBErrTableLockedByOthersNotOpened);
  return LockedByOthers(sessionID, lockType);
}

bool TKDBTableLocksFile::IsTableLockAllowed(int32_t sessionID, TKDBLockType lockType, bool allowXIRWAfterSIRW) {
  CheckOpened(KDBErrTableLockAllowedNotOpened);
  // Each lock type another session might hold is checked against the request, and
  // KDBLockTypesCompatible decides which pairs may coexist. A held type for which LockedByOthers
  // answers false, as it does for ltX, never refuses here.
  for (int held = 0; held < KDBLockTypeCount; ++held) {
    const auto heldType = static_cast<TKDBLockType>(held);
    if (KDBLockTypesCompatible(heldType, lockType)) continue;
    if (allowXIRWAfterSIRW && heldType == ltSIRW && lockType == ltXIRW) continue;
    if (LockedByOthers(sessionID, heldType)) return false;
  }
  return true;
}

bool TKDBTableLocksFile::LockRecord(int32_t sessionID, const TKDBPageItemID& recordID) {
  CheckOpened(KDBErrLockRecordNotOpened);
  // When the byte is refused nothing is written, so the slot still names the record of the
  // session's last granted lock.
  if (!FHandle.LockByte(LockByteNo(sessionID, KDBRecordLockType))) return false;
  std::array<uint8_t, KDBPageItemIDSize> slot;
  KDBPutLE(slot.data(), recordID.PageNo);
  KDBPutLE(slot.data() + 4, recordID.PageItemNo);
  // PageNo goes at offset 0 and PageItemNo at offset 4, both little-endian, in the same layout
  // that IsRecordLockedByAnyOtherSession reads back.
  FHandle.WriteBuffer(slot.data(), KDBPageItemIDSize, RecordSlotNo(sessionID));
  return true;
}

bool TKDBTableLocksFile::UnlockRecord(int32_t sessionID) {
  CheckOpened(KDBErrUnlockRecordNotOpened);
  // The slot is left as it is; readers skip the slots of sessions whose byte is free, so a stale
  // slot is never compared.
  return FHandle.UnlockByte(LockByteNo(sessionID, KDBRecordLockType));
}

bool TKDBTableLocksFile::IsRecordLockedByAnyOtherSession(int32_t sessionID, const TKDBPageItemID& recordID) {
  CheckOpened(KDBErrRecordLockedByOthersNotOpened);
  // One row test answers for all other sessions at once. The slots are read one by one only when
  // some other session holds a record byte.
  if (!LockedByOthers(sessionID, KDBRecordLockType)) return false;
  std::array<uint8_t, KDBPageItemIDSize> slot;
  for (int32_t other = 0; other < FMaxSessionCount; ++other) {
    if (other == sessionID || !FHandle.IsByteLocked(LockByteNo(other, KDBRecordLockType))) continue;
    FHandle.ReadBuffer(slot.data(), KDBPageItemIDSize, RecordSlotNo(other));
    if (TKDBPageItemID{KDBGetLE<int32_t>(slot.data()), KDBGetLE<uint16_t>(slot.data() + 4)} == recordID) return true;
  }
  return false;
}
