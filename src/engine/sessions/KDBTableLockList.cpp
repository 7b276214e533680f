/*
 * Keeps one session's table and record locks in a flat vector that is searched linearly by lock
 * type and table page. AddLock and RemoveLock count a (type, table) item up and down. RemoveLock
 * answers the item it removed, so a caller can put it back with RestoreLock. StrongerLockExists
 * and IsWeakerNonPhysicalLock rank types through IsAtLeastAsStrong, which derives strength from
 * KDBLockTypesCompatible rather than from the order of the enum.
 */
#include "engine/sessions/KDBTableLockList.h"

#include <algorithm>

#include "engine/base/KDBException.h"

// Tries every requestable type and fails on the first one that a lets in but b keeps out. Any type
// is at least as strong as itself, and two types can each rank over the other, as ltU and ltIS do.
bool TKDBTableLockList::IsAtLeastAsStrong(TKDBLockType a, TKDBLockType b) {
  for (int requested = 0; requested < KDBLockTypeCount; ++requested) {
    const auto requestedType = static_cast<TKDBLockType>(requested);
    if (KDBLockTypesCompatible(a, requestedType) && !KDBLockTypesCompatible(b, requestedType)) return false;
  }
  return true;
}

// AddLock counts up instead of adding a second item, so the first match is the only one. The
// pointer dies on the next push_back or erase.
TKDBTableLockItem* TKDBTableLockList::Find(TKDBLockType lockType, int32_t tablePageNo) {
  const auto found = std::find_if(FLockList.begin(), FLockList.end(), [&](const TKDBTableLockItem& item) {
    return item.LockType == lockType && item.TablePageNo == tablePageNo;
  });
  return found == FLockList.end() ? nullptr : &*found;
}

const TKDBTableLockItem* TKDBTableLockList::Find(TKDBLockType lockType, int32_t tablePageNo) const {
  return const_cast<TKDBTableLockList*>(this)->Find(lockType, tablePageNo);
}

void TKDBTableLockList::AddLock(TKDBLockType lockType, int32_t tablePageNo, bool allowXIRWAfterSIRW, bool physical,
                                const TKDBPageItemID& recordID) {
  // A repeat taking changes only the count; the flags and record ID of the first taking stay.
  if (TKDBTableLockItem* item = Find(lockType, tablePageNo)) {
    ++item->Count;
    return;
  }
  FLockList.push_back({lockType, tablePageNo, 1, physical, allowXIRWAfterSIRW, recordID});
}

std::optional<TKDBTableLockItem> TKDBTableLockList::RemoveLock(TKDBLockType lockType, int32_t tablePageNo,
                                                               bool removeAll) {
  TKDBTableLockItem* item = Find(lockType, tablePageNo);
  if (!item) throw EKDBException(KDBErrTableLockNotFound);
  // Without removeAll, count 3 drops to 2 and the item stays, answering nullopt; count 1 reaches 0
  // and falls through to removal.
  if (!removeAll && --item->Count > 0) return std::nullopt;
  // The item is copied before erase invalidates the pointer; its offset from data() gives the
  // erase position.
  const TKDBTableLockItem removed = *item;
  FLockList.erase(FLockList.begin() + (item - FLockList.data()));
  return removed;
}

// Appends at the end, so the order of Items() can differ from before the removal.
void TKDBTableLockList::RestoreLock(const TKDBTableLockItem& item) { FLockList.push_back(item); }

bool TKDBTableLockList::LockExists(TKDBLockType lockType, int32_t tablePageNo) const {
  return Find(lockType, tablePageNo) != nullptr;
}

bool TKDBTableLockList::LockExists(TKDBLockType lockType, int32_t tablePageNo, bool allowXIRWAfterSIRW) const {
  const TKDBTableLockItem* item = Find(lockType, tablePageNo);
  return item && item->AllowXIRWAfterSIRW == allowXIRWAfterSIRW;
}

bool TKDBTableLockList::StrongerLockExists(TKDBLockType lockType, int32_t tablePageNo) const {
  // The item of lockType itself and any ltU item are skipped. With ltRW held, ltS answers true and
  // ltRW answers false.
  return std::any_of(FLockList.begin(), FLockList.end(), [&](const TKDBTableLockItem& item) {
    return item.TablePageNo == tablePageNo && item.LockType != lockType && item.LockType != ltU &&
           IsAtLeastAsStrong(item.LockType, lockType);
  });
}

void TKDBTableLockList::SetPhysicalLock(TKDBLockType lockType, int32_t tablePageNo) {
  // Does nothing when no such item exists.
  if (TKDBTableLockItem* item = Find(lockType, tablePageNo)) item->Physical = true;
}

bool TKDBTableLockList::IsWeakerNonPhysicalLock(const TKDBTableLockItem& item, TKDBLockType releasedType,
                                                int32_t tablePageNo) {
  // A logical ltS with a released ltRW answers true; with a released ltSIRW it answers false.
  return item.TablePageNo == tablePageNo && !item.Physical && item.LockType != releasedType &&
         IsAtLeastAsStrong(releasedType, item.LockType);
}

bool TKDBTableLockList::HoldsTable(int32_t tablePageNo) const {
  // ltU items count too, so a record lock alone makes the table held.
  return std::any_of(FLockList.begin(), FLockList.end(),
                     [&](const TKDBTableLockItem& item) { return item.TablePageNo == tablePageNo; });
}

void TKDBTableLockList::CheckEmpty() const {
  if (!IsEmpty()) throw EKDBException(KDBErrTableLocksStillExist);
}
