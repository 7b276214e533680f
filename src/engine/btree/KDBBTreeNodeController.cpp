/*
 * Internal-node behaviour of B+-tree pages: each entry holds a separator key and, as its
 * reference, a child page number. Every operation picks the child or children to enter, runs the
 * same operation on the child through the child's own controller, and records its own level in the
 * key path before descending. Splits and merges below come back up as results, which make the node
 * insert or remove a separator and possibly split itself. Child pages are held in inner scopes so
 * they are released before the node is edited or the next child is fetched.
 */
#include "engine/btree/KDBBTreePageController.h"

#include <algorithm>

#include "engine/btree/KDBBTreeSearch.h"
#include "engine/btree/KDBBTreeStructure.h"

// Children come through GetIndexPage, so each one passes the shape check before use.
TKDBBTreePage TKDBBTreeNodeController::Child(TKDBBTreePage& page, int32_t sessionID, int32_t position) const {
  return TKDBBTreePage::GetIndexPage(page.LPageManager(), page.KeyRef(), sessionID, page.ChildPageNo(position));
}

// Separators are compared without full keys.
int TKDBBTreeNodeController::CompareEntry(TKDBBTreePage& page, int32_t sessionID, int32_t position,
                                          const uint8_t* key, const uint8_t* reference) {
  TKDBBTreeKeyRef& keyRef = page.KeyRef();
  const int result = keyRef.CompareShortKeys(key, page.GetPKey(position), nullptr, nullptr, sessionID, false);
  if (result != 0 || !reference) return result;
  // The separator does not tell equal keys apart: the child's first entry does.
  std::vector<uint8_t> firstKey(static_cast<size_t>(page.KeyPrefixSize()));
  std::vector<uint8_t> firstReference(keyRef.FReferenceSize);
  TKDBBTreePage child = Child(page, sessionID, position);
  // The first entry is read from the leftmost leaf of the child's subtree. An empty child gives 1,
  // which places the probe after this entry.
  if (!child.GetFirstEntry(sessionID, firstKey.data(), firstReference.data())) return 1;
  const int keyResult =
      keyRef.CompareShortKeys(key, firstKey.data(), firstReference.data(), reference, sessionID, true);
  return keyResult != 0 ? keyResult : keyRef.CompareReferences(reference, firstReference.data());
}

int32_t TKDBBTreeNodeController::DescentEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                              const uint8_t* reference) {
  // The search starts from entry 1, so entry 0's key takes no part. A miss gives the insert slot,
  // and the child to its left covers the key. With separators -, 20, 40, key 30 gives slot 2 and
  // child 1; key 5 gives slot 1 and child 0.
  const TKDBSearchResult found = KDBSearchPage(page, sessionID, key, reference, 1);
  return found.Outcome == soFound ? found.Position : std::max(found.Position - 1, 0);
}

TKDBBTreeSplit TKDBBTreeNodeController::InsertLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                                        TKDBKeyPath& keyPath, const uint8_t* reference,
                                                        bool& reShaped) {
  const int32_t entry = DescentEntry(page, sessionID, key, reference);
  // This level goes on the path before the leaf adds its own.
  keyPath.AddItem(page.PageNo(), entry, page.EntryCount());
  TKDBBTreeSplit childSplit;
  {
    TKDBBTreePage child = Child(page, sessionID, entry);
    childSplit = child.Controller().InsertLeafEntry(child, sessionID, key, keyPath, reference, reShaped);
  }
  // When nothing split below, the node is left unchanged. Otherwise the new right page's separator
  // goes just after the child that split, and this node may split in turn, handing its own split
  // to its parent.
  if (childSplit.NewPageNo == -1) return {};
  page.InsertNodeEntry(entry + 1, childSplit.Key.data(), childSplit.NewPageNo);
  return KDBSplitIfOverfull(page, sessionID);
}

TKDBBTreeDeleteResult TKDBBTreeNodeController::DeleteLeafEntry(TKDBBTreePage& page, int32_t sessionID,
                                                               const uint8_t* key, TKDBKeyPath& keyPath,
                                                               const uint8_t* reference) {
  const int32_t entry = DescentEntry(page, sessionID, key, reference);
  // This is the path depth before this level is added, and it tells KDBRemoveMergedChild where
  // this node sits.
  const int32_t level = keyPath.Count;
  keyPath.AddItem(page.PageNo(), entry, page.EntryCount());
  TKDBBTreeDeleteResult childResult;
  {
    TKDBBTreePage child = Child(page, sessionID, entry);
    childResult = child.Controller().DeleteLeafEntry(child, sessionID, key, keyPath, reference);
  }
  // Only a child that merged away needs this node to change; MergedIntoLeft says which way it
  // went.
  if (childResult == bdrNotFound || childResult == bdrDeleted) return childResult;
  return KDBRemoveMergedChild(page, sessionID, keyPath, level, entry, childResult == bdrMergedIntoLeft);
}

void TKDBBTreeNodeController::FreeAllPages(TKDBBTreePage& page, int32_t sessionID, bool keepRootPage) {
  // Children are removed with KeepRootPage false. This page is removed only after all of them,
  // since it is still read for their page numbers.
  for (int32_t entry = 0; entry < page.EntryCount(); ++entry) {
    TKDBBTreePage child = Child(page, sessionID, entry);
    child.FreeAllPages(sessionID, false);
  }
  if (!page.IsRoot() || !keepRootPage) TKDBBTreePage::RemoveIndexPage(page.LPageManager(), sessionID, page.PageNo());
}

namespace {

// The children a search for Key under Condition has to look into, lowest first.
struct TKDBChildRange {
  int32_t Low = 0;
  int32_t High = -1;
};

// The bounds come from the span of separators equal to the key, searched from entry 1: f is the
// span's first entry and g its last, and child f-1 is the one left of the first equal separator.
// For separators -, 10, 20, 20, 30 and key 20, f is 2 and g is 3, which gives children 1 to 3 for
// scEqual, 0 to 1 for scLower, 0 to 3 for scLowerEqual, 3 to 4 for scGreater and 1 to 4 for
// scGreaterEqual.
TKDBChildRange ConditionChildren(TKDBBTreePage& page, int32_t sessionID, TKDBSearchCondition condition,
                                 const uint8_t* key) {
  const int32_t count = page.EntryCount();
  if (!key || condition == scNone) return {0, count - 1};
  const TKDBEqualRange equal = KDBEqualRange(page, sessionID, key, 1);
  const int32_t f = equal.First;
  const int32_t g = equal.Last();
  TKDBChildRange range;
  switch (condition) {
    case scEqual: range = equal.Found() ? TKDBChildRange{f - 1, g} : TKDBChildRange{f - 1, f - 1}; break;
    case scLower: range = {0, f - 1}; break;
    case scLowerEqual: range = {0, equal.Found() ? g : g - 1}; break;
    case scGreater: range = {equal.Found() ? g : g - 1, count - 1}; break;
    case scGreaterEqual: range = {f - 1, count - 1}; break;
    default: range = {0, count - 1}; break;
  }
  // Separators whose kept bytes equal the probe's may stand for cut values on either side of
  // it: every child they bound can hold entries on either side.
  if (equal.Found() && !page.KeyRef().ShortKeyIsFullKey()) {
    range.Low = std::min(range.Low, f - 1);
    range.High = std::max(range.High, g);
  }
  // The range is clamped to children that exist.
  return {std::max(range.Low, 0), std::min(range.High, count - 1)};
}

}  // namespace

bool TKDBBTreeNodeController::FindEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                        TKDBKeyPath& position, const uint8_t* reference) {
  // Equal keys may run over several children, so each child in the range is tried in turn; a
  // failed child's level is taken off the path before the next one is tried.
  const TKDBChildRange range = ConditionChildren(page, sessionID, scEqual, key);
  for (int32_t entry = range.Low; entry <= range.High; ++entry) {
    position.AddItem(page.PageNo(), entry, page.EntryCount());
    TKDBBTreePage child = Child(page, sessionID, entry);
    if (child.FindEntry(sessionID, key, position, reference)) return true;
    position.DeleteLastItem();
  }
  return false;
}

bool TKDBBTreeNodeController::FindByCondition(TKDBBTreePage& page, int32_t sessionID, bool first,
                                              TKDBSearchCondition condition, TKDBKeyPath& position,
                                              const uint8_t* key) {
  const TKDBChildRange range = ConditionChildren(page, sessionID, condition, key);
  const int32_t step = first ? 1 : -1;
  // The lowest child comes first when looking for the first match, the highest first for the last.
  // The first child with an answer ends the search; children with none are passed over and their
  // level removed.
  for (int32_t entry = first ? range.Low : range.High; entry >= range.Low && entry <= range.High; entry += step) {
    position.AddItem(page.PageNo(), entry, page.EntryCount());
    TKDBBTreePage child = Child(page, sessionID, entry);
    if (child.FindByCondition(sessionID, first, condition, position, key)) return true;
    position.DeleteLastItem();
  }
  return false;
}

bool TKDBBTreeNodeController::GetFirstPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) {
  // An empty node yields nothing; otherwise entry 0 is followed down to the leftmost leaf.
  if (page.EntryCount() == 0) return false;
  position.AddItem(page.PageNo(), 0, page.EntryCount());
  return Child(page, sessionID, 0).GetFirstPosition(sessionID, position);
}

bool TKDBBTreeNodeController::GetLastPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) {
  // The last entry is followed down to the rightmost leaf; an empty node yields nothing.
  const int32_t last = page.EntryCount() - 1;
  if (last < 0) return false;
  position.AddItem(page.PageNo(), last, page.EntryCount());
  return Child(page, sessionID, last).GetLastPosition(sessionID, position);
}

// Follows the leftmost children down to a leaf without touching any path.
bool TKDBBTreeNodeController::GetFirstEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key,
                                            uint8_t* reference) {
  if (page.EntryCount() == 0) return false;
  return Child(page, sessionID, 0).GetFirstEntry(sessionID, key, reference);
}

bool TKDBBTreeNodeController::GetLastEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key,
                                           uint8_t* reference) {
  if (page.EntryCount() == 0) return false;
  return Child(page, sessionID, page.EntryCount() - 1).GetLastEntry(sessionID, key, reference);
}
