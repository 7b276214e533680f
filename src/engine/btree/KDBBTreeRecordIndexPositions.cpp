// Rows of a record index by their positions: numbered positions back to rows, and the walk that
// keeps one row of each run of equal keys.

#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/btree/KDBBTreeRecordIndex.h"

// Descends from the root one level per path item, reading each page and filling in that item's
// PageNo and EntryCount, so the caller's path comes back complete; only the EntryNo values are
// read from it.
TKDBPageItemID TKDBBTreeRecordIndex::GetRecordIDByIndexPosition(int32_t sessionID, TKDBKeyPath& position) {
  CheckRoot(KDBErrRecordIDByPositionWithoutRoot);
  int32_t pageNo = RootPageNo();
  for (int32_t level = 0; level < position.Count; ++level) {
    TKDBKeyPathItem& item = position.Items[static_cast<size_t>(level)];
    TKDBBTreePage page = TKDBBTreePage::GetIndexPage(*LPageManager, FKeyRef, sessionID, pageNo);
    const bool lastLevel = level == position.Count - 1;
    // The leaf must be met exactly at the last item, so a path that stops on an inner page or goes
    // on past a leaf is refused like an entry number outside the page.
    if (item.EntryNo < 0 || item.EntryNo >= page.EntryCount() || page.IsLeaf() != lastLevel)
      throw EKDBException(KDBErrIndexPositionNotInIndex, {level, item.EntryNo});
    item.PageNo = pageNo;
    item.EntryCount = page.EntryCount();
    if (lastLevel) return KDBReferenceToRecordID(page.GetPReference(item.EntryNo));
    pageNo = page.ChildPageNo(item.EntryNo);
  }
  // Reached only when the path has no items.
  throw EKDBException(KDBErrIndexPositionNotInIndex, {0, -1});
}

// Walks every entry in key order and hides each visible entry whose first distinctFieldCount
// columns equal those of the last entry kept, so each run of equal keys keeps its first visible
// entry.
void TKDBBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t sessionID, TKDBIndexVisibility& bitmap,
                                                       int32_t distinctFieldCount) {
  CheckRoot(KDBErrDistinctWithoutRoot);
  TKDBKeyPath position;
  if (!FTree.GetFirstPosition(sessionID, position)) return;
  std::vector<uint8_t> key = FKeyRef.AllocShortKeyBuffer();
  std::vector<uint8_t> keptKey = FKeyRef.AllocShortKeyBuffer();
  uint8_t reference[KDBRecordReferenceSize];
  uint8_t keptReference[KDBRecordReferenceSize];
  bool anyKept = false;
  const int32_t maxEntriesPerPage = GetMaxEntriesPerPage();
  TKDBCompareSettingsScope scope(FKeyRef);
  FKeyRef.FCompareFieldCount = distinctFieldCount;
  do {
    FTree.ReadEntry(sessionID, position, key.data(), reference);
    const TKDBIndexEntryLocation entry{position, maxEntriesPerPage, KDBReferenceToRecordID(reference)};
    // An invisible entry is neither kept nor compared, so it never starts a run.
    if (!bitmap.IsEntryVisible(entry)) continue;
    // Keys cut to their indexed size are told apart by the rows the references name.
    if (anyKept && FKeyRef.CompareShortKeys(keptKey.data(), key.data(), reference, keptReference, sessionID, true) == 0) {
      bitmap.HideEntry(entry);
      continue;
    }
    keptKey.swap(key);
    std::memcpy(keptReference, reference, sizeof reference);
    anyKept = true;
  } while (FTree.Next(sessionID, position, KDBErrDistinctNoSibling));
}
