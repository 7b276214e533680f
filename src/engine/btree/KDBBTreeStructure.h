#pragma once
// The changes of a tree's shape: splitting an overfull page, merging an underfull one into a
// sibling, removing a node entry with the separators above it, and collapsing the root.

#include <cstdint>

#include "engine/btree/KDBBTreePageController.h"

// Splits Page when it overflowed: the root in place (it gets two new children and stays the
// root), any other page into itself and a new right sibling, reported to the parent.
TKDBBTreeSplit KDBSplitIfOverfull(TKDBBTreePage& page, int32_t sessionID);

// Merges an underfull Page (not the root) into its left sibling, else its right one, when the
// union fits; the caller removes Page's node entry and then the page.
TKDBBTreeDeleteResult KDBTryMerge(TKDBBTreePage& page, int32_t sessionID);

// After the child at Entry of Node (level Level of KeyPath) was merged into a sibling: keeps the
// ancestors' separators right, removes the entry, removes the child's page, and merges or
// collapses Node in turn. Answers what Node reports to its own parent.
TKDBBTreeDeleteResult KDBRemoveMergedChild(TKDBBTreePage& node, int32_t sessionID, const TKDBKeyPath& keyPath,
                                           int32_t level, int32_t entry, bool mergeWithLeft);
