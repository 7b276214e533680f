#pragma once
// Which rows a cursor sees through its range, filter or distinct: one bit per physical record
// number of the table (or, on an index-based bitmap, per index position). A bitmap remembers
// the table state it was built at; once the table moved on it is outdated.
//
// The bit of an index position is its key path read as a number whose digits are the entry
// numbers + 1 in base MaxEntriesPerPage + 1, the root's digit first (TKDBKeyPath); the bits
// follow the index's order. The forms over index positions take the index's entries per page.

#include <cstdint>

#include "engine/btree/KDBIndexVisibility.h"
#include "engine/btree/KDBKeyPath.h"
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

class TKDBRecordBitmap : public TKDBIndexVisibility {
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
  const TKDBBitsArray& Bits() const { return FBitmap; }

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

  // The same over index positions (10712 for a position whose number no bitmap can hold).
  void ShowRecord(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) { SetPositionVisible(maxEntriesPerPage, indexPos, true); }
  void HideRecord(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) { SetPositionVisible(maxEntriesPerPage, indexPos, false); }
  bool IsRecordVisible(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) const;
  int64_t GetRecNoByIndexPos(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) const;
  // The position holds entry numbers only: its pages are unknown (-1).
  void GetIndexPosByRecNo(int32_t maxEntriesPerPage, int64_t recNo, TKDBKeyPath& indexPos) const;
  bool FindRecord(bool restart, bool goForward, int32_t maxEntriesPerPage, const TKDBKeyPath& curIndexPos,
                  TKDBKeyPath& foundIndexPos) const;

  // An index walk's view: by position on an index-based bitmap, else by row.
  bool IsEntryVisible(const TKDBIndexEntryLocation& entry) const override;
  void HideEntry(const TKDBIndexEntryLocation& entry) override;

  bool FActive = false;      // complete: may be used instead of testing rows
  bool FIndexBased = false;  // bits are index positions, not physical record numbers
  int32_t FTableState = -1;  // the table state the bitmap was built at

 private:
  void SetRecordVisible(TKDBPageItemID recordID, bool visible);
  void SetPositionVisible(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos, bool visible);
  void SetBitGrowing(int32_t bit, bool visible);
  bool IsBitVisible(int32_t bit) const { return bit < FBitmap.BitCount() && FBitmap.GetBit(bit); }
  int64_t RecNoOfBit(int32_t bit) const;
  bool FindBit(bool restart, bool goForward, int32_t curBit, int32_t& foundBit) const;
  int32_t BitOf(TKDBPageItemID recordID) const {
    return static_cast<int32_t>(LTable->RecordIDToPhysicalRecNo(recordID));
  }
  static int32_t BitOf(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos);

  const TKDBPhysicalOrder* LTable;
  TKDBBitsArray FBitmap;
};
