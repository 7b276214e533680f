/*
 * Keeps each listed page in the tree as one entry, built by EntryBytes: the key is the page number
 * as 4 little-endian bytes and the reference is a 2-byte little-endian counter. A page is looked
 * up by its key alone. A new counter is written into the reference at the found position, and a
 * counter that reaches 0 deletes the entry. The search for room looks only at the last leaf and
 * then the first leaf.
 */
#include "engine/btree/KDBBTreePageIndex.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

namespace {

// The key and reference bytes laid out as the tree stores them.
struct TEntryBytes {
  uint8_t Key[4];
  uint8_t Counter[2];
};

TEntryBytes EntryBytes(int32_t pageNo, int32_t count) {
  TEntryBytes bytes;
  KDBPutLE<int32_t>(bytes.Key, pageNo);
  // The count is narrowed to 16 bits, the size of the stored counter.
  KDBPutLE<uint16_t>(bytes.Counter, static_cast<uint16_t>(count));
  return bytes;
}

}  // namespace

TKDBBTreePageIndex::TKDBBTreePageIndex(TKDBPageManager& pageManager) : FTree(pageManager, FKeyRef) {}

void TKDBBTreePageIndex::CreateIndex(int32_t sessionID) { FTree.CreateRoot(sessionID); }

void TKDBBTreePageIndex::DropIndex(int32_t sessionID) {
  if (RootPageNo() == -1) throw EKDBException(KDBErrPageIndexNotCreated);
  FTree.FreeAllPages(sessionID, false);
}

void TKDBBTreePageIndex::EmptyIndex(int32_t sessionID) {
  if (RootPageNo() == -1) throw EKDBException(KDBErrPageIndexNotCreated);
  FTree.FreeAllPages(sessionID, true);
}

void TKDBBTreePageIndex::CheckRoot(const TKDBErrorCode& error) const {
  if (RootPageNo() == -1) throw EKDBException(error);
}

bool TKDBBTreePageIndex::FindPage(int32_t sessionID, int32_t pageNo, TKDBKeyPath& position) {
  // The probe's counter plays no part, since the equal search compares keys only.
  const TEntryBytes probe = EntryBytes(pageNo, 0);
  return FTree.FindByCondition(sessionID, true, scEqual, probe.Key, position);
}

TKDBBTreePageIndex::TPageCount TKDBBTreePageIndex::ReadEntry(int32_t sessionID, const TKDBKeyPath& position) const {
  TEntryBytes bytes;
  FTree.ReadEntry(sessionID, position, bytes.Key, bytes.Counter);
  return {KDBGetLE<int32_t>(bytes.Key), KDBGetLE<uint16_t>(bytes.Counter)};
}

void TKDBBTreePageIndex::SetCount(int32_t sessionID, const TKDBKeyPath& position, const TPageCount& entry,
                                  int32_t count) {
  if (count == 0) {
    // The delete names the entry by its key and its stored counter, so the old count is passed,
    // not the new one.
    const TEntryBytes old = EntryBytes(entry.PageNo, entry.Count);
    FTree.Delete(sessionID, old.Key, old.Counter);
    return;
  }
  const TEntryBytes updated = EntryBytes(entry.PageNo, count);
  // Otherwise only the reference is overwritten in place, so the key and the entry's position stay
  // as they were.
  FTree.WriteReference(sessionID, position, updated.Counter);
}

void TKDBBTreePageIndex::AddToPage(int32_t sessionID, int32_t pageNo, int32_t size) {
  CheckRoot(KDBErrAddToPageWithoutPageIndex);
  TKDBKeyPath position;
  if (!FindPage(sessionID, pageNo, position)) {
    // A page not yet listed gets Size as its first counter.
    const TEntryBytes added = EntryBytes(pageNo, size);
    FTree.Insert(sessionID, added.Key, added.Counter);
    return;
  }
  const TPageCount entry = ReadEntry(sessionID, position);
  // Room is checked before anything is written, so a refused add leaves the counter unchanged.
  if (!HasRoom(entry.Count, size)) throw EKDBException(KDBErrPageIndexPageFull);
  SetCount(sessionID, position, entry, entry.Count + size);
}

bool TKDBBTreePageIndex::FindPageWithRoom(int32_t sessionID, int32_t size, int32_t& pageNo) {
  CheckRoot(KDBErrFindPageWithoutPageIndex);
  TKDBKeyPath position;
  if (!FTree.GetLastPosition(sessionID, position)) return false;
  // Kept so that a tree with a single leaf is not scanned twice.
  const int32_t lastLeaf = position.Last().PageNo;
  // Walks the last leaf from its last entry down to entry 0. The break at entry 0 comes before the
  // decrement, so EntryNo never goes below 0.
  for (;; --position.Last().EntryNo) {
    const TPageCount entry = ReadEntry(sessionID, position);
    if (HasRoom(entry.Count, size)) {
      pageNo = entry.PageNo;
      return true;
    }
    if (position.Last().EntryNo == 0) break;
  }
  FTree.GetFirstPosition(sessionID, position);
  // When the first leaf is the same page as the last, every entry has already been tried.
  if (position.Last().PageNo == lastLeaf) return false;
  for (; position.Last().EntryNo < position.Last().EntryCount; ++position.Last().EntryNo) {
    const TPageCount entry = ReadEntry(sessionID, position);
    if (HasRoom(entry.Count, size)) {
      pageNo = entry.PageNo;
      return true;
    }
  }
  return false;
}
