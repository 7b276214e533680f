#include "engine/btree/KDBBTreeStructure.h"

#include <cstring>

namespace {

std::vector<uint8_t> KeyCopy(const TKDBBTreePage& page, int32_t position) {
  const uint8_t* key = page.GetPKey(position);
  return {key, key + page.KeyPrefixSize()};
}

// The first key of the page's subtree: its first entry's key on a leaf; on a node (whose entry 0
// carries no key) the first key found below.
std::vector<uint8_t> FirstKeyOfSubtree(TKDBBTreePage& page, int32_t sessionID) {
  std::vector<uint8_t> key(page.KeyPrefixSize(), 0);
  page.GetFirstKey(sessionID, key.data());
  return key;
}

// The node entry key of a page that takes the upper half of a split: the first key of its
// entries, which on a node then stays only in the parent.
std::vector<uint8_t> TakeSeparator(const TKDBBTreePage& upper) {
  std::vector<uint8_t> key = KeyCopy(upper, 0);
  if (!upper.IsLeaf()) std::memset(upper.GetPKey(0), 0, upper.KeyPrefixSize());
  return key;
}

void SplitRoot(TKDBBTreePage& root, int32_t sessionID) {
  const int32_t count = root.EntryCount();
  const int32_t half = count / 2;
  TKDBBTreePage lower = TKDBBTreePage::AddIndexPage(root.LPageManager(), root.KeyRef(), sessionID);
  TKDBBTreePage upper = TKDBBTreePage::AddIndexPage(root.LPageManager(), root.KeyRef(), sessionID);
  lower.CopyFrom(root, 0, half);
  upper.CopyFrom(root, half, count - half);
  lower.SetIsRoot(false);
  upper.SetIsRoot(false);
  lower.SetRightPageNo(upper.PageNo());
  upper.SetLeftPageNo(lower.PageNo());
  const std::vector<uint8_t> separator = TakeSeparator(upper);
  lower.MarkDirty();
  upper.MarkDirty();
  root.SetIsLeaf(false);
  root.SetEntryCount(0);
  root.InsertNodeEntry(0, nullptr, lower.PageNo());
  root.InsertNodeEntry(1, separator.data(), upper.PageNo());
  root.MarkDirty();
}

TKDBBTreeSplit SplitPage(TKDBBTreePage& page, int32_t sessionID) {
  const int32_t count = page.EntryCount();
  const int32_t half = count / 2;
  TKDBBTreePage upper = TKDBBTreePage::AddIndexPage(page.LPageManager(), page.KeyRef(), sessionID);
  upper.CopyFrom(page, half, count - half);
  upper.SetRightPageNo(page.RightPageNo());
  upper.SetLeftPageNo(page.PageNo());
  if (page.RightPageNo() != -1) {
    TKDBBTreePage right = TKDBBTreePage::GetIndexPage(page.LPageManager(), page.KeyRef(), sessionID, page.RightPageNo());
    right.SetLeftPageNo(upper.PageNo());
    right.MarkDirty();
  }
  page.SetRightPageNo(upper.PageNo());
  page.SetEntryCount(half);
  TKDBBTreeSplit split{true, upper.PageNo(), TakeSeparator(upper)};
  upper.MarkDirty();
  page.MarkDirty();
  return split;
}

void CollapseRoot(TKDBBTreePage& root, int32_t sessionID) {
  while (!root.IsLeaf() && root.EntryCount() == 1) {
    const int32_t childPageNo = root.ChildPageNo(0);
    {
      TKDBBTreePage child = TKDBBTreePage::GetIndexPage(root.LPageManager(), root.KeyRef(), sessionID, childPageNo);
      root.CopyFrom(child, 0, child.EntryCount());
    }
    root.SetIsRoot(true);
    root.MarkDirty();
    TKDBBTreePage::RemoveIndexPage(root.LPageManager(), sessionID, childPageNo);
  }
}

TKDBBTreePage Sibling(TKDBBTreePage& page, int32_t sessionID, int32_t pageNo) {
  return TKDBBTreePage::GetIndexPage(page.LPageManager(), page.KeyRef(), sessionID, pageNo);
}

void MergeIntoLeft(TKDBBTreePage& page, TKDBBTreePage& left, int32_t sessionID) {
  if (page.RightPageNo() != -1) {
    TKDBBTreePage right = Sibling(page, sessionID, page.RightPageNo());
    right.SetLeftPageNo(left.PageNo());
    right.MarkDirty();
  }
  if (!page.IsLeaf() && page.EntryCount() > 0) page.UpdateKey(0, FirstKeyOfSubtree(page, sessionID).data());
  left.AppendFrom(page, 0, page.EntryCount());
  left.SetRightPageNo(page.RightPageNo());
  left.MarkDirty();
}

void MergeIntoRight(TKDBBTreePage& page, TKDBBTreePage& right, int32_t sessionID) {
  if (page.LeftPageNo() != -1) {
    TKDBBTreePage left = Sibling(page, sessionID, page.LeftPageNo());
    left.SetRightPageNo(right.PageNo());
    left.MarkDirty();
  }
  if (!right.IsLeaf() && right.EntryCount() > 0) right.UpdateKey(0, FirstKeyOfSubtree(right, sessionID).data());
  right.InsertFrom(page, 0, page.EntryCount());
  right.SetLeftPageNo(page.LeftPageNo());
  right.MarkDirty();
}

// The ancestor level whose entry leads to the subtree to the right of (MergeWithLeft clear) or
// holding (set) the node at Level: the first level above whose path entry is not the last of its
// node (not entry 0); -1 when none is.
int32_t SeparatorLevel(const TKDBKeyPath& keyPath, int32_t level, bool towardsLeft) {
  for (int32_t above = level; above >= 0; --above) {
    const TKDBKeyPathItem& item = keyPath.Items[static_cast<size_t>(above)];
    if (towardsLeft ? item.EntryNo != 0 : item.EntryNo != item.EntryCount - 1) return above;
  }
  return -1;
}

void SetAncestorKey(TKDBBTreePage& node, int32_t sessionID, const TKDBKeyPathItem& item, int32_t entry,
                    const uint8_t* key) {
  TKDBBTreePage ancestor = Sibling(node, sessionID, item.PageNo);
  ancestor.UpdateKey(entry, key);
  ancestor.MarkDirty();
}

// Keeps the separators right before the child at Entry goes: its keys now belong to the
// subtree on its left (MergeWithLeft) or on its right.
void KeepSeparators(TKDBBTreePage& node, int32_t sessionID, const TKDBKeyPath& keyPath, int32_t level,
                    int32_t entry, bool mergeWithLeft) {
  if (mergeWithLeft) {
    // Node entry 1 becomes the node's first child: the separator above rises to its key.
    if (entry != 0 || node.EntryCount() < 2) return;
    const int32_t above = SeparatorLevel(keyPath, level - 1, true);
    if (above < 0) return;
    const TKDBKeyPathItem& item = keyPath.Items[static_cast<size_t>(above)];
    SetAncestorKey(node, sessionID, item, item.EntryNo, node.GetPKey(1));
    return;
  }
  // The subtree on the right now begins with the child's keys. Node entry 0 carries no key, so
  // the child's first key is taken from its subtree.
  std::vector<uint8_t> key;
  if (entry > 0) {
    key = KeyCopy(node, entry);
  } else {
    TKDBBTreePage child = Sibling(node, sessionID, node.ChildPageNo(entry));
    key = FirstKeyOfSubtree(child, sessionID);
  }
  if (entry < node.EntryCount() - 1) {
    if (entry > 0) node.UpdateKey(entry + 1, key.data());
    return;
  }
  const int32_t above = SeparatorLevel(keyPath, level - 1, false);
  if (above < 0) return;
  const TKDBKeyPathItem& item = keyPath.Items[static_cast<size_t>(above)];
  SetAncestorKey(node, sessionID, item, item.EntryNo + 1, key.data());
}

}  // namespace

TKDBBTreeSplit KDBSplitIfOverfull(TKDBBTreePage& page, int32_t sessionID) {
  if (!page.IsOverfull()) {
    page.MarkDirty();
    return {};
  }
  if (!page.IsRoot()) return SplitPage(page, sessionID);
  SplitRoot(page, sessionID);
  return {true, -1, {}};
}

TKDBBTreeDeleteResult KDBTryMerge(TKDBBTreePage& page, int32_t sessionID) {
  if (page.LeftPageNo() != -1) {
    TKDBBTreePage left = Sibling(page, sessionID, page.LeftPageNo());
    if (page.CanMergeInto(left)) {
      MergeIntoLeft(page, left, sessionID);
      return bdrMergedIntoLeft;
    }
  }
  if (page.RightPageNo() != -1) {
    TKDBBTreePage right = Sibling(page, sessionID, page.RightPageNo());
    if (page.CanMergeInto(right)) {
      MergeIntoRight(page, right, sessionID);
      return bdrMergedIntoRight;
    }
  }
  return bdrDeleted;
}

TKDBBTreeDeleteResult KDBRemoveMergedChild(TKDBBTreePage& node, int32_t sessionID, const TKDBKeyPath& keyPath,
                                           int32_t level, int32_t entry, bool mergeWithLeft) {
  KeepSeparators(node, sessionID, keyPath, level, entry, mergeWithLeft);
  const int32_t childPageNo = node.ChildPageNo(entry);
  node.DeleteNodeEntry(entry);
  node.MarkDirty();
  TKDBBTreePage::RemoveIndexPage(node.LPageManager(), sessionID, childPageNo);
  if (node.IsRoot()) {
    CollapseRoot(node, sessionID);
    return bdrDeleted;
  }
  return node.IsUnderfull() ? KDBTryMerge(node, sessionID) : bdrDeleted;
}
