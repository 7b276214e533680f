// The table checker: B-trees read page by page, and the table's indexes against its rows.

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/btree/KDBBTree.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/tables/KDBTableChecker.h"

namespace {

// No tree of a file with 2^31 pages comes near this depth; a deeper path can only be a loop.
constexpr int32_t KDBMaxTreeDepth = 64;

}  // namespace

// Walks the tree page by page first, so that each page is claimed and each leaf entry is collected
// in key order. Only a tree that walk found sound is then handed to the B-tree's own integrity
// check. An exception from that check becomes one more problem and marks the tree unsound.
TKDBTableChecker::TWalkedTree TKDBTableChecker::WalkTree(TTable& table, const std::string& owner, int32_t rootPageNo,
                                                         TKDBBTreeKeyRef& keyRef) {
  TWalkedTree tree;
  // -1 means no leaf has been reached yet; the first leaf sets the level that every other leaf
  // must share.
  int32_t leafDepth = -1;
  WalkTreePage(table, owner, rootPageNo, keyRef, 0, leafDepth, tree);
  // An unsound walk has already reported its damage, so the B-tree code never reads a tree already
  // known to be broken.
  if (!tree.Sound) return tree;
  try {
    TKDBBTree(LPageManager, keyRef, rootPageNo).CheckIntegrity(KDBSystemSessionID);
  } catch (const EKDBException& e) {
    Problem(table, owner, ": ", e.what());
    tree.Sound = false;
  }
  return tree;
}

// A B-tree page's data area: IsRoot (1), IsLeaf (1), left and right siblings (int32 each),
// HasKeys, HasSuffixes (1 each), the key size (uint16), the entry count (uint16), the page
// prefix size (uint16), then the entries: key and reference (a child page number on nodes).
void TKDBTableChecker::WalkTreePage(TTable& table, const std::string& owner, int32_t pageNo,
                                    const TKDBBTreeKeyRef& keyRef, int32_t depth, int32_t& leafDepth,
                                    TWalkedTree& tree) {
  std::vector<uint8_t> page;
  // Checked before the page is claimed, so a path that loops stops after 65 levels instead of
  // recursing without end.
  if (depth > KDBMaxTreeDepth) {
    Problem(table, owner, " is deeper than ", KDBMaxTreeDepth, " levels: its pages loop.");
    tree.Sound = false;
    return;
  }
  // A page that cannot be claimed for this owner as an index page ends this branch and marks the
  // whole tree unsound.
  if (!ClaimPage(table, owner, pageNo, ptTableIndex, page)) {
    tree.Sound = false;
    return;
  }
  // Pages are recorded in visiting order; their count becomes the index's page count in the
  // summary.
  tree.Pages.push_back(pageNo);
  const uint8_t* data = page.data() + KDBDiskPageHeaderSize;
  const bool isRoot = data[0] != 0;
  const bool isLeaf = data[1] != 0;
  // These offsets follow the layout above: 1 + 1 + 4 + 4 + 1 + 1 = 12 for the key size, 14 for the
  // count and 16 for the prefix size.
  const int32_t keySize = KDBGetLE<uint16_t>(data + 12);
  const int32_t count = KDBGetLE<uint16_t>(data + 14);
  // The entries begin after the B-tree page header and the page prefix; with a prefix of 0 they
  // start right at KDBBTreePageHeaderSize.
  const int32_t entriesOffset = KDBBTreePageHeaderSize + KDBGetLE<uint16_t>(data + 16);
  // On leaves, each key is followed by a record reference; on inner pages, by a child page number.
  const int32_t referenceSize = isLeaf ? keyRef.FReferenceSize : KDBNodeReferenceSize;
  const int32_t entrySize = keySize + referenceSize;
  // The root flag must be set exactly on depth 0. A mismatch is only noted, because the page can
  // still be read.
  if (isRoot != (depth == 0)) {
    Problem(table, "Page ", pageNo, " of ", owner, depth == 0 ? " is the root but not marked as one."
                                                              : " is marked as a root but lies inside the tree.");
    tree.Sound = false;
  }
  // A wrong key size would misplace every entry, so the page is not read any further.
  if (keySize != keyRef.FShortKeySize) {
    Problem(table, "Page ", pageNo, " of ", owner, " has keys of ", keySize, " bytes instead of ",
            keyRef.FShortKeySize, ".");
    tree.Sound = false;
    return;
  }
  // The product is taken in 64 bits so that a damaged count cannot overflow. Entries must end
  // within PageDataSize().
  if (entriesOffset + static_cast<int64_t>(count) * entrySize > PageDataSize()) {
    Problem(table, "Page ", pageNo, " of ", owner, " claims ", count, " entries, more than the page holds.");
    tree.Sound = false;
    return;
  }
  const uint8_t* entries = data + entriesOffset;
  if (isLeaf) {
    if (leafDepth == -1) leafDepth = depth;
    if (leafDepth != depth) {
      Problem(table, "Leaf page ", pageNo, " of ", owner, " lies on level ", depth, ", other leaves on level ",
              leafDepth, ".");
      tree.Sound = false;
    }
    // Key and reference bytes are copied out because the page buffer is local and is freed when
    // this call returns.
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* entry = entries + i * entrySize;
      tree.Entries.push_back({{entry, entry + keySize}, {entry + keySize, entry + entrySize}});
    }
    return;
  }
  // An inner page with no entries names no child, so the tree below it cannot be reached.
  if (count == 0) {
    Problem(table, "Page ", pageNo, " of ", owner, " is an inner page without entries.");
    tree.Sound = false;
    return;
  }
  // Children are visited in entry order, so the leaf entries append across pages in key order. The
  // walk stops descending as soon as the tree is unsound.
  for (int32_t i = 0; i < count && tree.Sound; ++i)
    WalkTreePage(table, owner, KDBGetLE<int32_t>(entries + i * entrySize + keySize), keyRef, depth + 1, leafDepth,
                 tree);
}

// ---- the table's indexes ---------------------------------------------------------------------

void TKDBTableChecker::CheckIndexes(TTable& table) {
  // The summary's Indexes list is read with the same position i as the table's index definitions.
  for (int32_t i = 0; i < table.Indexes.GetCount(); ++i)
    CheckIndex(table, *table.Indexes.GetIndexDef(i), table.Summary->Indexes[static_cast<size_t>(i)]);
}

void TKDBTableChecker::CheckIndex(TTable& table, const TKDBIndexDef& indexDef, TKDBCheckedIndex& summary) {
  const std::string owner = "index '" + indexDef.FName + "'" + Of(table);
  // Without a tree, this index's pages cannot be claimed. The claims are marked incomplete so that
  // no page can be called lost.
  if (indexDef.FRootPageNo == -1) {
    Problem(table, "The ", owner, " has no root page.");
    FReport.ClaimedPages.Complete = false;
    return;
  }
  TKDBRecordKeyRef keyRef;
  // Assign can throw. A key that cannot be built makes the tree unreadable, so the claims become
  // incomplete, as for a missing root.
  try {
    keyRef.Assign(indexDef, this);
  } catch (const EKDBException& e) {
    Problem(table, "The key of ", owner, " cannot be built: ", e.what());
    FReport.ClaimedPages.Complete = false;
    return;
  }
  const TWalkedTree tree = WalkTree(table, owner, indexDef.FRootPageNo, keyRef);
  summary.Pages = static_cast<int32_t>(tree.Pages.size());
  // Entries are still checked against the rows even when their order is wrong.
  summary.OutOfOrder = !EntriesInOrder(table, owner, keyRef, tree);
  CheckIndexEntries(table, owner, indexDef, keyRef, tree);
}

// The leaf entries from the first to the last, across pages, compared as a search compares
// them (cut texts by their rows): a search relies on that order and misses rows where it fails.
bool TKDBTableChecker::EntriesInOrder(TTable& table, const std::string& owner, TKDBRecordKeyRef& keyRef,
                                      const TWalkedTree& tree) {
  // Compares only neighbouring entries. With zero or one entry, the loop does not run and the
  // order counts as correct.
  for (size_t i = 1; i < tree.Entries.size(); ++i) {
    const TTreeEntry& previous = tree.Entries[i - 1];
    const TTreeEntry& entry = tree.Entries[i];
    int order = 0;
    try {
      order = keyRef.CompareShortKeys(entry.Key.data(), previous.Key.data(), previous.Reference.data(),
                                      entry.Reference.data(), KDBSystemSessionID, true);
    } catch (const EKDBException&) {
      continue;  // a row the entries name is missing: reported with the entries
    }
    // A negative result means the later entry sorts before the one ahead of it.
    if (order < 0) {
      Problem(table, "The ", owner, " is out of order: its entry for record ",
              RowName(KDBReferenceToRecordID(entry.Reference.data())), " comes after the one for record ",
              RowName(KDBReferenceToRecordID(previous.Reference.data())), ", whose key is greater.");
      // Only the first wrong pair is reported for each index.
      return false;
    }
  }
  return true;
}

void TKDBTableChecker::CheckIndexEntries(TTable& table, const std::string& owner, const TKDBIndexDef& indexDef,
                                         TKDBRecordKeyRef& keyRef, const TWalkedTree& tree) {
  // Counts entries for each record, both to find duplicates and afterwards to find rows with no
  // entry.
  std::map<TKDBPageItemID, int32_t, TRecordIDLess> entriesPerRow;
  // One key buffer is reused for every row.
  std::vector<uint8_t> rowKey = keyRef.AllocShortKeyBuffer();
  // Equal short keys prove equal full keys only when the short key is the whole key, so the unique
  // check depends on this.
  const bool keysAreWhole = keyRef.ShortKeyIsFullKey();
  for (size_t i = 0; i < tree.Entries.size(); ++i) {
    const TTreeEntry& entry = tree.Entries[i];
    const TKDBPageItemID recordID = KDBReferenceToRecordID(entry.Reference.data());
    const auto row = table.Rows.find(recordID);
    if (row == table.Rows.end()) {
      // If not all rows were read, the row may simply be unread, so a missing row is reported only
      // when every row is known.
      if (table.AllRowsRead)
        Problem(table, "The ", owner, " has an entry for record ", RowName(recordID), ", which holds no row.");
      continue;
    }
    // Reported on the second entry only, so a row held three times still gives a single problem.
    if (++entriesPerRow[recordID] == 2)
      Problem(table, "The ", owner, " holds record ", RowName(recordID), " more than once.");
    keyRef.MakeShortKeyFromRecordBuffer(row->second.data(), rowKey.data());
    // Rebuilds the key from the stored row and compares it byte for byte with the key in the
    // entry.
    if (rowKey != entry.Key)
      Problem(table, "The ", owner, ": the key of its entry for record ", RowName(recordID),
              " does not match the row.");
    // Entries come in key order, so equal keys sit side by side and comparing with the previous
    // entry is enough.
    if (indexDef.FUnique && keysAreWhole && i > 0 && tree.Entries[i - 1].Key == entry.Key)
      Problem(table, "The ", owner, " is unique, but records ",
              RowName(KDBReferenceToRecordID(tree.Entries[i - 1].Reference.data())), " and ", RowName(recordID),
              " have the same key.");
  }
  // The entries of an unsound tree are partial, so rows missing from them would be false alarms.
  if (!tree.Sound) return;
  for (const auto& [recordID, row] : table.Rows)
    if (!entriesPerRow.contains(recordID))
      Problem(table, "Record ", RowName(recordID), Of(table), " is missing from index '", indexDef.FName, "'.");
}
