/*
 * Keeps a root-to-leaf position in one tree as a fixed array of per-level items, with Count levels
 * filled and ItemNo as a cursor that AddItem writes at and DecLevel or IncLevel move. Positions
 * compare level by level. They also map to an approximate fraction of the tree and to a bitmap
 * number, and FillItemsByBitmapRecNo turns such a number back into entries whose pages are
 * unknown.
 */
#include "engine/btree/KDBKeyPath.h"

#include <algorithm>

#include "engine/base/KDBException.h"

void TKDBKeyPath::Clear() { *this = TKDBKeyPath(); }

void TKDBKeyPath::AddItem(int32_t pageNo, int32_t entryNo, int32_t entryCount) {
  // Writing happens at ItemNo, not at Count, so adding after DecLevel overwrites that level and
  // cuts off every deeper one; a 33rd level raises KDBErrTreeTooDeep.
  if (ItemNo < 0 || ItemNo >= KDBMaxKeyPathLevels)
    throw EKDBException(KDBErrTreeTooDeep, {KDBMaxKeyPathLevels});
  Items[static_cast<size_t>(ItemNo)] = {pageNo, entryNo, entryCount};
  ++ItemNo;
  Count = ItemNo;
}

void TKDBKeyPath::DeleteLastItem() {
  // Empty paths stay empty. Otherwise the cursor is put back on the end of the path.
  if (Count == 0) return;
  --Count;
  ItemNo = Count;
}

int32_t TKDBKeyPath::GetCurrentPageNo() const {
  return ItemNo >= 0 && ItemNo < Count ? Items[static_cast<size_t>(ItemNo)].PageNo : -1;
}

void TKDBKeyPath::SetCurrentPageNo(int32_t pageNo) {
  if (ItemNo >= 0 && ItemNo < Count) Items[static_cast<size_t>(ItemNo)].PageNo = pageNo;
}

bool TKDBKeyPath::PageExists(int32_t pageNo) const {
  return std::any_of(Items.begin(), Items.begin() + Count, [pageNo](const auto& item) { return item.PageNo == pageNo; });
}

int TKDBKeyPath::Compare(const TKDBKeyPath& other) const {
  if (Count != other.Count) throw EKDBException(KDBErrKeyPathDepthMismatch);
  // Below the first level whose entries differ the two paths run through different subtrees,
  // so only the levels down to it must share their pages.
  for (int32_t level = 0; level < Count; ++level) {
    const TKDBKeyPathItem& item = Items[static_cast<size_t>(level)];
    const TKDBKeyPathItem& otherItem = other.Items[static_cast<size_t>(level)];
    if (item.PageNo != otherItem.PageNo) throw EKDBException(KDBErrKeyPathPageMismatch);
    if (item.EntryNo != otherItem.EntryNo) return item.EntryNo < otherItem.EntryNo ? -1 : 1;
  }
  return 0;
}

double TKDBKeyPath::GetApproxRecNoInPercents() const {
  double result = 0;
  double scale = 1;
  for (int32_t level = 0; level < Count; ++level) {
    const TKDBKeyPathItem& item = Items[static_cast<size_t>(level)];
    // Stops at the first level whose count is unknown, such as the items FillItemsByBitmapRecNo
    // leaves. Example: entry 2 of 4, then 5 of 10, gives 2/4 + 5/40 = 0.625.
    if (item.EntryCount <= 0) break;
    scale *= item.EntryCount;
    result += item.EntryNo / scale;
  }
  return result;
}

int64_t TKDBKeyPath::GetBitmapRecNoByIndexPosition(int32_t maxEntriesPerPage) const {
  int64_t result = 0;
  for (int32_t level = 0; level < Count; ++level)
    result = result * (maxEntriesPerPage + 1) + Items[static_cast<size_t>(level)].EntryNo + 1;
  return result;
}

void TKDBKeyPath::FillItemsByBitmapRecNo(int64_t recNo, int32_t maxEntriesPerPage) {
  const int64_t base = maxEntriesPerPage + 1;
  int32_t levels = 0;
  // Counts the digits, at most 32; 0 gives an empty path.
  for (int64_t rest = recNo; rest > 0 && levels < KDBMaxKeyPathLevels; rest /= base) ++levels;
  Clear();
  Count = levels;
  ItemNo = levels;
  // Fills from the deepest level, whose digit is the least significant one.
  for (int32_t level = levels - 1; level >= 0; --level, recNo /= base)
    Items[static_cast<size_t>(level)] = {-1, static_cast<int32_t>(recNo % base) - 1, 0};
}
