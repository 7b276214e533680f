/*
 * Keeps the root page number of one index tree and hands each operation to the page objects, which
 * are fetched afresh through LPageManager and LKeyRef for every call. A position is a key path
 * with one item per level from the root down to a leaf, each holding a page number, an entry
 * number and that page's entry count. Searches clear the path and let the root fill it; Next and
 * Prior then move along it through sibling links. CreateRoot must set FRootPageNo before Root is
 * used, and freeing all pages without keeping the root sets it to -1.
 */
#include "engine/btree/KDBBTree.h"

#include <cstring>

#include "engine/base/KDBException.h"

// No page is cached here: each call fetches the page again for the given session.
TKDBBTreePage TKDBBTree::Page(int32_t sessionID, int32_t pageNo) const {
  return TKDBBTreePage::GetIndexPage(*LPageManager, *LKeyRef, sessionID, pageNo);
}

// Clearing the path makes the root's search fill it from the top level down.
TKDBKeyPath& TKDBBTree::Restart(TKDBKeyPath& position) {
  position.Clear();
  return position;
}

// The new root is marked dirty so the page manager writes its initial state, and its number
// becomes the tree's root.
int32_t TKDBBTree::CreateRoot(int32_t sessionID) {
  TKDBBTreePage root = TKDBBTreePage::AddIndexPage(*LPageManager, *LKeyRef, sessionID);
  root.InitAsRoot();
  root.MarkDirty();
  FRootPageNo = root.PageNo();
  return FRootPageNo;
}

TKDBBTreePage TKDBBTree::Root(int32_t sessionID) const { return Page(sessionID, FRootPageNo); }

// Insert and Delete both start at the root, which walks down to the leaf and fills keyPath.
void TKDBBTree::Insert(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TKDBKeyPath* keyPath) {
  Root(sessionID).InsertLeafEntry(sessionID, key, keyPath, reference);
}

bool TKDBBTree::Delete(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TKDBKeyPath* keyPath) {
  return Root(sessionID).DeleteLeafEntry(sessionID, key, keyPath, reference);
}

bool TKDBBTree::FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TKDBKeyPath& position) {
  return Root(sessionID).FindEntry(sessionID, key, Restart(position), reference);
}

bool TKDBBTree::FindByCondition(int32_t sessionID, bool first, TKDBSearchCondition condition, const uint8_t* key,
                                TKDBKeyPath& position) {
  return Root(sessionID).FindByCondition(sessionID, first, condition, Restart(position), key);
}

bool TKDBBTree::GetFirstPosition(int32_t sessionID, TKDBKeyPath& position) {
  return Root(sessionID).GetFirstPosition(sessionID, Restart(position));
}

bool TKDBBTree::GetLastPosition(int32_t sessionID, TKDBKeyPath& position) {
  return Root(sessionID).GetLastPosition(sessionID, Restart(position));
}

// With keepRootPage the root page stays and is set up again as an empty, dirty root; otherwise -1
// marks that the tree has no root until CreateRoot runs again.
void TKDBBTree::FreeAllPages(int32_t sessionID, bool keepRootPage) {
  TKDBBTreePage root = Root(sessionID);
  root.FreeAllPages(sessionID, keepRootPage);
  if (keepRootPage) {
    root.InitAsRoot();
    root.MarkDirty();
  } else {
    FRootPageNo = -1;
  }
}

void TKDBBTree::CheckIntegrity(int32_t sessionID) {
  TKDBKeyPath path;
  Root(sessionID).CheckIntegrity(sessionID, path);
}

// Finds the deepest level whose entry is not the last; for a leaf at entry 4 of 5 under a parent
// at entry 1 of 3, the parent moves to entry 2. Every level below then steps to its right sibling
// at entry 0. Returns false when every level is at its last entry; a missing sibling raises
// noSibling.
bool TKDBBTree::Next(int32_t sessionID, TKDBKeyPath& position, const TKDBErrorCode& noSibling) const {
  int32_t level = position.Count - 1;
  while (level >= 0 && position.Items[static_cast<size_t>(level)].EntryNo >=
                           position.Items[static_cast<size_t>(level)].EntryCount - 1)
    --level;
  if (level < 0) return false;
  ++position.Items[static_cast<size_t>(level)].EntryNo;
  for (int32_t deeper = level + 1; deeper < position.Count; ++deeper) {
    TKDBKeyPathItem& item = position.Items[static_cast<size_t>(deeper)];
    const int32_t rightPageNo = Page(sessionID, item.PageNo).RightPageNo();
    if (rightPageNo == -1) throw EKDBException(noSibling);
    // The sibling's entry count is stored too, so the next step knows where that page ends.
    item = {rightPageNo, 0, Page(sessionID, rightPageNo).EntryCount()};
  }
  return true;
}

// The mirror of Next: the deepest level not at entry 0 steps back, and each level below moves to
// its left sibling at the last entry.
bool TKDBBTree::Prior(int32_t sessionID, TKDBKeyPath& position, const TKDBErrorCode& noSibling) const {
  int32_t level = position.Count - 1;
  while (level >= 0 && position.Items[static_cast<size_t>(level)].EntryNo <= 0) --level;
  if (level < 0) return false;
  --position.Items[static_cast<size_t>(level)].EntryNo;
  for (int32_t deeper = level + 1; deeper < position.Count; ++deeper) {
    TKDBKeyPathItem& item = position.Items[static_cast<size_t>(deeper)];
    const int32_t leftPageNo = Page(sessionID, item.PageNo).LeftPageNo();
    if (leftPageNo == -1) throw EKDBException(noSibling);
    const int32_t count = Page(sessionID, leftPageNo).EntryCount();
    item = {leftPageNo, count - 1, count};
  }
  return true;
}

// Copies the leaf entry's first KeyPrefixSize bytes and its reference; a null key or reference
// pointer skips that copy.
void TKDBBTree::ReadEntry(int32_t sessionID, const TKDBKeyPath& position, uint8_t* key, uint8_t* reference) const {
  const TKDBKeyPathItem& leaf = position.Last();
  TKDBBTreePage page = Page(sessionID, leaf.PageNo);
  if (key) std::memcpy(key, page.GetPKey(leaf.EntryNo), page.KeyPrefixSize());
  if (reference)
    std::memcpy(reference, page.GetPReference(leaf.EntryNo), static_cast<size_t>(page.GetReferenceSize()));
}

// The reference is changed on the leaf in place, so the key and the path stay valid; the page is
// marked dirty to be written.
void TKDBBTree::WriteReference(int32_t sessionID, const TKDBKeyPath& position, const uint8_t* reference) {
  const TKDBKeyPathItem& leaf = position.Last();
  TKDBBTreePage page = Page(sessionID, leaf.PageNo);
  page.UpdateReference(leaf.EntryNo, reference);
  page.MarkDirty();
}
