/*
 * Records which rows a cursor sees as bits in a TKDBBitsArray, one bit per physical record number
 * or, when FIndexBased, one bit per index-position number. Row forms reach their bit through the
 * table's TKDBPhysicalOrder, and position forms reach it through the key path's own numbering.
 * Setters grow the array to reach a bit, while readers treat bits past its end as hidden. Record
 * numbers are 1-based ranks among the set bits, and the Find forms walk set bits from a current
 * one. FActive, FIndexBased and FTableState are left to the owner, except that Clear drops
 * FActive.
 */
#include "engine/tables/KDBRecordBitmap.h"

#include <limits>

#include "engine/base/KDBException.h"

TKDBRecordBitmap::TKDBRecordBitmap(const TKDBPhysicalOrder* table) : LTable(table) {
  // Every row conversion asks the table, so a bitmap without one is refused at construction with
  // 10425 instead of failing on first use.
  if (table == nullptr) throw EKDBException(KDBErrBitmapWithoutTable);
}

void TKDBRecordBitmap::Clear() {
  FActive = false;
  FBitmap.SetSize(0);
}

// The path's number comes back as 64 bits, so a deep or wide path can exceed any int32 bit; it is
// refused with 10712 rather than truncated.
int32_t TKDBRecordBitmap::BitOf(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) {
  const int64_t bit = indexPos.GetBitmapRecNoByIndexPosition(maxEntriesPerPage);
  // The bitmap grows to one past its highest bit.
  if (bit >= std::numeric_limits<int32_t>::max()) throw EKDBException(KDBErrIndexPositionBeyondBitmap, {bit});
  return static_cast<int32_t>(bit);
}

void TKDBRecordBitmap::SetBitGrowing(int32_t bit, bool visible) {
  // The bitmap grows even when hiding. For example, hiding bit 50 of a 40-bit bitmap makes it 51
  // bits long with bit 50 clear.
  if (bit >= FBitmap.BitCount()) FBitmap.SetSize(bit + 1);
  FBitmap.SetBit(bit, visible);
}

void TKDBRecordBitmap::SetRecordVisible(TKDBPageItemID recordID, bool visible) {
  // Clearing also drops FActive, so the owner has to rebuild the bitmap before using it in place
  // of testing rows again.
  if (FIndexBased) return Clear();
  SetBitGrowing(BitOf(recordID), visible);
}

void TKDBRecordBitmap::SetPositionVisible(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos, bool visible) {
  SetBitGrowing(BitOf(maxEntriesPerPage, indexPos), visible);
}

bool TKDBRecordBitmap::IsRecordVisible(TKDBPageItemID recordID) const { return IsBitVisible(BitOf(recordID)); }

bool TKDBRecordBitmap::IsRecordVisible(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) const {
  return IsBitVisible(BitOf(maxEntriesPerPage, indexPos));
}

int64_t TKDBRecordBitmap::RecNoOfBit(int32_t bit) const {
  if (bit >= FBitmap.BitCount()) return -1;
  // The 0-based rank of the bit among set bits, made 1-based. With set bits 17, 32 and 39, bit 32
  // gets number 2.
  return static_cast<int64_t>(FBitmap.GetBitPositionByBitNo(bit)) + 1;
}

int64_t TKDBRecordBitmap::GetRecNoByRecordID(TKDBPageItemID recordID) const { return RecNoOfBit(BitOf(recordID)); }

int64_t TKDBRecordBitmap::GetRecNoByIndexPos(int32_t maxEntriesPerPage, const TKDBKeyPath& indexPos) const {
  return RecNoOfBit(BitOf(maxEntriesPerPage, indexPos));
}

TKDBPageItemID TKDBRecordBitmap::GetRecordIDByRecNo(int64_t recNo) const {
  // The 1-based number becomes a 0-based rank, the rank becomes its bit, and the bit is a physical
  // record number that the table turns back into an ID. For example, 3 gives rank 2, bit 39, row
  // {3, 9} at ten rows a page.
  return LTable->PhysicalRecNoToRecordID(FBitmap.GetBitNoByBitPosition(static_cast<int32_t>(recNo - 1)));
}

void TKDBRecordBitmap::GetIndexPosByRecNo(int32_t maxEntriesPerPage, int64_t recNo, TKDBKeyPath& indexPos) const {
  indexPos.FillItemsByBitmapRecNo(FBitmap.GetBitNoByBitPosition(static_cast<int32_t>(recNo - 1)), maxEntriesPerPage);
}

bool TKDBRecordBitmap::FindBit(bool restart, bool goForward, int32_t curBit, int32_t& foundBit) const {
  // Every bit lies before a current one beyond the bitmap.
  if (!restart && !goForward && curBit >= FBitmap.BitCount()) restart = true;
  return FBitmap.Find(restart, goForward, foundBit, curBit);
}

bool TKDBRecordBitmap::FindRecord(bool restart, bool goForward, TKDBPageItemID curRecordID,
                                  TKDBPageItemID& foundRecordID) const {
  int32_t found = -1;
  // On a restart the current row is never converted, so callers may pass an empty ID.
  if (!FindBit(restart, goForward, restart ? -1 : BitOf(curRecordID), found)) return false;
  foundRecordID = LTable->PhysicalRecNoToRecordID(found);
  return true;
}

bool TKDBRecordBitmap::FindRecord(bool restart, bool goForward, int32_t maxEntriesPerPage,
                                  const TKDBKeyPath& curIndexPos, TKDBKeyPath& foundIndexPos) const {
  int32_t found = -1;
  if (!FindBit(restart, goForward, restart ? -1 : BitOf(maxEntriesPerPage, curIndexPos), found)) return false;
  // Like GetIndexPosByRecNo, the found position holds entry numbers only.
  foundIndexPos.FillItemsByBitmapRecNo(found, maxEntriesPerPage);
  return true;
}

bool TKDBRecordBitmap::IsEntryVisible(const TKDBIndexEntryLocation& entry) const {
  // Reads the same kind of bit that HideEntry writes, chosen by FIndexBased.
  return FIndexBased ? IsRecordVisible(entry.MaxEntriesPerPage, entry.Position) : IsRecordVisible(entry.RecordID);
}

void TKDBRecordBitmap::HideEntry(const TKDBIndexEntryLocation& entry) {
  if (FIndexBased) return HideRecord(entry.MaxEntriesPerPage, entry.Position);
  HideRecord(entry.RecordID);
}
