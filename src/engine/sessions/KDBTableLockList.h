#pragma once
// The table and record locks one session holds, table by table.
//
// A session holds at most one item per lock type and table; taking a type again counts the item
// up, and it goes when its count returns to 0. An item is physical when the session's lock byte
// of that type is held in the table's locks file (for ltX: the locks file's file lock). A logical
// item holds no byte: a stronger lock of the same session on the same table already keeps other
// sessions out, and the item takes over the byte when that stronger lock goes.
//
// The record lock is the ltU item; it remembers the record, so that a logical record lock can
// later lock its byte and write its record slot.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/disk/KDBLockType.h"
#include "engine/disk/KDBPageItemID.h"

struct TKDBTableLockItem {
  TKDBLockType LockType = ltIS;
  // The start page of the table's locks file, which identifies the table.
  int32_t TablePageNo = -1;
  int32_t Count = 0;
  bool Physical = false;
  bool AllowXIRWAfterSIRW = false;
  // The locked record, for the ltU item only.
  TKDBPageItemID RecordID;
};

class TKDBTableLockList {
 public:
  // Whether every type that may be requested beside a held a may also be requested beside a held
  // b: holding a keeps out at least what holding b does.
  static bool IsAtLeastAsStrong(TKDBLockType a, TKDBLockType b);

  // Counts an existing item of the type and table up (its flags stay), else adds one.
  void AddLock(TKDBLockType lockType, int32_t tablePageNo, bool allowXIRWAfterSIRW, bool physical,
               const TKDBPageItemID& recordID = {});
  // Counts the item down, or removes it whatever its count with removeAll; answers the item when
  // it left the list. 20202 when the session holds no such lock.
  std::optional<TKDBTableLockItem> RemoveLock(TKDBLockType lockType, int32_t tablePageNo, bool removeAll);
  // Puts an item that RemoveLock answered back as it was.
  void RestoreLock(const TKDBTableLockItem& item);
  bool LockExists(TKDBLockType lockType, int32_t tablePageNo) const;
  // The item must also have been taken with the same allow flag.
  bool LockExists(TKDBLockType lockType, int32_t tablePageNo, bool allowXIRWAfterSIRW) const;
  // Whether another table lock of the session on the table is at least as strong as lockType. A
  // record lock never stands in for a table lock.
  bool StrongerLockExists(TKDBLockType lockType, int32_t tablePageNo) const;
  void SetPhysicalLock(TKDBLockType lockType, int32_t tablePageNo);
  // Whether the item is a logical lock on the table that a physical releasedType covered.
  static bool IsWeakerNonPhysicalLock(const TKDBTableLockItem& item, TKDBLockType releasedType, int32_t tablePageNo);

  bool IsEmpty() const { return FLockList.empty(); }
  // Whether the session holds any lock on the table.
  bool HoldsTable(int32_t tablePageNo) const;
  const std::vector<TKDBTableLockItem>& Items() const { return FLockList; }
  // 20201 while the list holds items. The owner calls it where the list must be empty (a
  // session disconnecting): a destructor cannot raise.
  void CheckEmpty() const;

 private:
  TKDBTableLockItem* Find(TKDBLockType lockType, int32_t tablePageNo);
  const TKDBTableLockItem* Find(TKDBLockType lockType, int32_t tablePageNo) const;

  std::vector<TKDBTableLockItem> FLockList;
};
