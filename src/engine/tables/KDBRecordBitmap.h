#pragma once
// Which rows a cursor sees through its range, filter or distinct: one bit per physical record
// number of the table (or, on an index-based bitmap, per index position). A bitmap remembers
// the table state it was built at; once the table moved on it is outdated.

#include <cstdint>

#include "engine/disk/KDBPageItemID.h"
#include "engine/tables/KDBBitsArray.h"

// What a bitmap needs of its table: physical record numbers of rows and the table state.
class TKDBPhysicalOrder {
 public:
  virtual ~TKDBPhysicalOrder() = default;
  virtual int64_t RecordIDToPhysicalRecNo(TKDBPageItemID recordID) const = 0;
  virtual TKDBPageItemID PhysicalRecNoToRecordID(int64_t recNo) const = 0;
  virtual int32_t CurrentTableState() const = 0;
};

class TKDBRecordBitmap {
 public:
  // 10425 without a table.
  explicit TKDBRecordBitmap(const TKDBPhysicalOrder* table);

  // Inactive and empty.
  void Clear();
  void SetAllBits() { FBitmap.SetAllBits(); }
  int32_t GetSize() const { return FBitmap.BitCount(); }
  void SetSize(int32_t size) { FBitmap.SetSize(size); }
  bool GetOutdated() const { return FTableState != LTable->CurrentTableState(); }
  int32_t GetRecordCount() const { return FBitmap.NonZeroBitCount(); }

  // Sets or clears the row's bit, growing the bitmap to reach it; an index-based bitmap is
  // cleared instead (its positions move with every change).
  void ShowRecord(TKDBPageItemID recordID) { SetRecordVisible(recordID, true); }
  void HideRecord(TKDBPageItemID recordID) { SetRecordVisible(recordID, false); }
  // The row's bit; false beyond the bitmap.
  bool IsRecordVisible(TKDBPageItemID recordID) const;
  // The row's 1-based number among the visible rows; -1 beyond the bitmap.
  int64_t GetRecNoByRecordID(TKDBPageItemID recordID) const;
  // The visible row with the 1-based number.
  TKDBPageItemID GetRecordIDByRecNo(int64_t recNo) const;
  // The next visible row after (GoForward) or before the current one, or the first / last when
  // restarting; false when there is none.
  bool FindRecord(bool restart, bool goForward, TKDBPageItemID curRecordID, TKDBPageItemID& foundRecordID) const;

  bool FActive = false;      // complete: may be used instead of testing rows
  bool FIndexBased = false;  // bits are index positions, not physical record numbers
  int32_t FTableState = -1;  // the table state the bitmap was built at

 private:
  void SetRecordVisible(TKDBPageItemID recordID, bool visible);
  int32_t BitOf(TKDBPageItemID recordID) const {
    return static_cast<int32_t>(LTable->RecordIDToPhysicalRecNo(recordID));
  }

  const TKDBPhysicalOrder* LTable;
  TKDBBitsArray FBitmap;
};
