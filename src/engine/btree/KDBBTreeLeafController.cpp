/*
 * Leaf behaviour of B+-tree pages: the page wrapper dispatches here when its leaf flag is set.
 * Lookups find an entry with KDBSearchPage or KDBEqualRange starting from entry 0. On success they
 * append the page number, entry and entry count to the key path as its last level, after the
 * levels the node controller above has already added. Inserts and deletes edit the page, then pass
 * it to KDBSplitIfOverfull or KDBTryMerge, whose result travels back to the parent node.
 */
#include "engine/btree/KDBBTreePageController.h"

#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/btree/KDBBTreeSearch.h"
#include "engine/btree/KDBBTreeStructure.h"

// The key is compared first. A key tie is broken by reference only when the probe has one, so a
// probe without a reference equals every entry with its key.
int TKDBBTreeLeafController::CompareEntry(TKDBBTreePage& page, int32_t sessionID, int32_t position,
                                          const uint8_t* key, const uint8_t* reference) {
  TKDBBTreeKeyRef& keyRef = page.KeyRef();
  const uint8_t* entryReference = page.GetPReference(position);
  const int result = keyRef.CompareShortKeys(key, page.GetPKey(position), entryReference, reference, sessionID, true);
  if (result != 0 || !reference) return result;
  return keyRef.CompareReferences(reference, entryReference);
}

TKDBBTreeSplit TKDBBTreeLeafController::InsertLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                                        TKDBKeyPath& keyPath, const uint8_t* reference,
                                                        bool& reShaped) {
  // Searching with the reference puts equal keys in reference order. The path level is added
  // before a possible split, which is why the page wrapper looks the entry up again when reShaped
  // is set.
  const int32_t position = KDBSearchPage(page, sessionID, key, reference, 0).Position;
  page.InsertEntry(position, key, reference);
  keyPath.AddItem(page.PageNo(), position, page.EntryCount());
  TKDBBTreeSplit split = KDBSplitIfOverfull(page, sessionID);
  reShaped = split.Happened;
  return split;
}

// The search may stop on an equal key without matching the reference, for example among cut
// columns. With a reference, entries from there on are scanned while their key still ties, and the
// one with that exact reference wins. Without a reference, a miss is final.
int32_t TKDBBTreeLeafController::LocateEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                             const uint8_t* reference) {
  const TKDBSearchResult found = KDBSearchPage(page, sessionID, key, reference, 0);
  if (found.Outcome == soFound) return found.Position;
  if (!reference) return -1;
  TKDBBTreeKeyRef& keyRef = page.KeyRef();
  for (int32_t position = found.Position; position < page.EntryCount(); ++position) {
    const uint8_t* entryReference = page.GetPReference(position);
    if (keyRef.CompareShortKeys(key, page.GetPKey(position), entryReference, reference, sessionID, true) != 0) break;
    if (keyRef.CompareReferences(reference, entryReference) == 0) return position;
  }
  return -1;
}

TKDBBTreeDeleteResult TKDBBTreeLeafController::DeleteLeafEntry(TKDBBTreePage& page, int32_t sessionID,
                                                               const uint8_t* key, TKDBKeyPath& keyPath,
                                                               const uint8_t* reference) {
  // A miss returns bdrNotFound and leaves the page untouched.
  const int32_t position = LocateEntry(page, sessionID, key, reference);
  if (position < 0) return bdrNotFound;
  page.DeleteEntry(position);
  page.MarkDirty();
  keyPath.AddItem(page.PageNo(), position, page.EntryCount());
  // A root leaf may shrink to nothing. A non-root leaf that is under half full tries a merge,
  // whose result tells the parent which child went away.
  if (page.IsRoot() || !page.IsUnderfull()) return bdrDeleted;
  return KDBTryMerge(page, sessionID);
}

void TKDBBTreeLeafController::FreeAllPages(TKDBBTreePage& page, int32_t sessionID, bool keepRootPage) {
  // KeepRootPage only spares a root; any other leaf is always removed.
  if (!page.IsRoot() || !keepRootPage) TKDBBTreePage::RemoveIndexPage(page.LPageManager(), sessionID, page.PageNo());
}

bool TKDBBTreeLeafController::FindEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                        TKDBKeyPath& position, const uint8_t* reference) {
  const int32_t entry = LocateEntry(page, sessionID, key, reference);
  if (entry < 0) return false;
  position.AddItem(page.PageNo(), entry, page.EntryCount());
  return true;
}

bool TKDBBTreeLeafController::GetFirstPosition(TKDBBTreePage& page, int32_t, TKDBKeyPath& position) {
  if (page.EntryCount() == 0) return false;
  position.AddItem(page.PageNo(), 0, page.EntryCount());
  return true;
}

bool TKDBBTreeLeafController::GetLastPosition(TKDBBTreePage& page, int32_t, TKDBKeyPath& position) {
  if (page.EntryCount() == 0) return false;
  position.AddItem(page.PageNo(), page.EntryCount() - 1, page.EntryCount());
  return true;
}

namespace {

// The entry a leaf answers for a condition; -1 when none satisfies it.
int32_t ConditionEntry(TKDBBTreePage& page, int32_t sessionID, bool first, TKDBSearchCondition condition,
                       const uint8_t* key) {
  const int32_t count = page.EntryCount();
  // Without a condition or a key, the first or last entry is the answer whatever its value.
  if (condition == scNone || !key) return first ? 0 : count - 1;
  TKDBBTreePageController& controller = page.Controller();
  const auto compareAt = [&](int32_t position) { return controller.CompareEntry(page, sessionID, position, key, nullptr); };
  if (first) {
    switch (condition) {
      // When the lowest entry is not below the key, no entry of this leaf is. For entries 10 and
      // 20, key 15 gives 0 for scLower; key 10 gives -1 for scLower and 0 for scLowerEqual.
      case scLower: return compareAt(0) > 0 ? 0 : -1;
      case scLowerEqual: return compareAt(0) >= 0 ? 0 : -1;
      default: break;
    }
  } else {
    switch (condition) {
      // This is the mirror case: the highest entry is the answer when it lies above the key.
      case scGreater: return compareAt(count - 1) < 0 ? count - 1 : -1;
      case scGreaterEqual: return compareAt(count - 1) <= 0 ? count - 1 : -1;
      default: break;
    }
  }
  // The remaining cases read off the span of equal entries [First, End). For entries 10, 20, 20,
  // 30 and key 20, First is 1 and End is 3, which gives scGreater 3, scGreaterEqual 1, scLower 0,
  // scLowerEqual 2, and scEqual 1 or 2.
  const TKDBEqualRange equal = KDBEqualRange(page, sessionID, key, 0);
  int32_t entry = -1;
  switch (condition) {
    case scEqual: entry = !equal.Found() ? -1 : (first ? equal.First : equal.End - 1); break;
    case scGreater: entry = equal.End; break;
    case scGreaterEqual: entry = equal.First; break;
    case scLower: entry = equal.First - 1; break;
    case scLowerEqual: entry = equal.End - 1; break;
    default: break;
  }
  // An index equal to Count means nothing lies past the key in this leaf; a -1 from First-1 passes
  // through as no entry.
  return entry < count ? entry : -1;
}

}  // namespace

bool TKDBBTreeLeafController::FindByCondition(TKDBBTreePage& page, int32_t sessionID, bool first,
                                              TKDBSearchCondition condition, TKDBKeyPath& position,
                                              const uint8_t* key) {
  // An empty leaf answers nothing; without this test ConditionEntry would work with index -1.
  if (page.EntryCount() == 0) return false;
  const int32_t entry = ConditionEntry(page, sessionID, first, condition, key);
  if (entry < 0) return false;
  position.AddItem(page.PageNo(), entry, page.EntryCount());
  return true;
}

namespace {

// Key bytes and reference bytes are copied separately, so either target may be nil; an empty leaf
// copies nothing and returns false.
bool CopyEntry(TKDBBTreePage& page, int32_t position, uint8_t* key, uint8_t* reference) {
  if (page.EntryCount() == 0) return false;
  if (key) std::memcpy(key, page.GetPKey(position), page.KeyPrefixSize());
  if (reference) std::memcpy(reference, page.GetPReference(position), static_cast<size_t>(page.GetReferenceSize()));
  return true;
}

}  // namespace

bool TKDBBTreeLeafController::GetFirstEntry(TKDBBTreePage& page, int32_t, uint8_t* key, uint8_t* reference) {
  return CopyEntry(page, 0, key, reference);
}

bool TKDBBTreeLeafController::GetLastEntry(TKDBBTreePage& page, int32_t, uint8_t* key, uint8_t* reference) {
  return CopyEntry(page, page.EntryCount() - 1, key, reference);
}
