// Verification of a tree: order inside pages, order across the children of a node, the sibling
// links, and no page reached twice on one path.

#include <vector>

#include "engine/base/KDBException.h"
#include "engine/btree/KDBBTreePageController.h"

namespace {

// Every integrity error carries the page number and the entry number where the check failed.
[[noreturn]] void IntegrityError(const TKDBErrorCode& error, int32_t pageNo, int32_t entryNo) {
  throw EKDBException(error, {pageNo, entryNo});
}

// One entry of a leaf, copied out.
struct TKDBEntryCopy {
  // These are owned copies because the child page an entry is read from is a temporary, released
  // at the end of its statement, so the bytes must outlive it.
  std::vector<uint8_t> Key;
  std::vector<uint8_t> Reference;
};

}  // namespace

// Neighbouring entries must not fall in key order. They are compared as stored entries, with full
// keys allowed to settle ties of truncated columns. When every column is whole, equal keys must
// also have strictly rising references, so a repeated key-reference pair fails.
void TKDBBTreeLeafController::CheckIntegrity(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath&) {
  TKDBBTreeKeyRef& keyRef = page.KeyRef();
  const bool referencesOrdered = keyRef.ShortKeyIsFullKey();
  for (int32_t entry = 1; entry < page.EntryCount(); ++entry) {
    const uint8_t* reference = page.GetPReference(entry);
    const uint8_t* previousReference = page.GetPReference(entry - 1);
    const int result = keyRef.CompareShortKeys(page.GetPKey(entry), page.GetPKey(entry - 1), previousReference,
                                               reference, sessionID, true);
    if (result < 0 || (result == 0 && referencesOrdered &&
                       keyRef.CompareReferences(previousReference, reference) >= 0))
      IntegrityError(KDBErrLeafEntriesOutOfOrder, page.PageNo(), entry);
  }
}

// Walks the subtree depth first. Each child is checked for cycles and sibling links, then checked
// itself with this level pushed on KeyPath and popped afterwards. Only after that are this node's
// own keys checked, and each separator against the edge entries of its neighbouring children.
void TKDBBTreeNodeController::CheckIntegrity(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& keyPath) {
  TKDBBTreeKeyRef& keyRef = page.KeyRef();
  const int32_t count = page.EntryCount();
  const auto compareKeys = [&](const uint8_t* key1, const uint8_t* key2) {
    return keyRef.CompareShortKeys(key1, key2, nullptr, nullptr, sessionID, false);
  };
  for (int32_t entry = 0; entry < count; ++entry) {
    const int32_t childPageNo = page.ChildPageNo(entry);
    // A child equal to this page or to any page already on the path would make the walk loop, so
    // it is refused before it is fetched.
    if (childPageNo == page.PageNo() || keyPath.PageExists(childPageNo))
      IntegrityError(KDBErrChildPageRepeated, page.PageNo(), entry);
    TKDBBTreePage child = Child(page, sessionID, entry);
    // Only links between children of the same node are checked; the first child's left link and
    // the last child's right link point into neighbouring subtrees.
    if (entry > 0 && child.LeftPageNo() != page.ChildPageNo(entry - 1))
      IntegrityError(KDBErrBrokenLeftSibling, page.PageNo(), entry);
    if (entry < count - 1 && child.RightPageNo() != page.ChildPageNo(entry + 1))
      IntegrityError(KDBErrBrokenRightSibling, page.PageNo(), entry);
    keyPath.AddItem(page.PageNo(), entry, count);
    child.CheckIntegrity(sessionID, keyPath);
    keyPath.DeleteLastItem();
  }
  // Starts at 2, so keys from entry 1 on must not fall; entry 0's key is left out here and in the
  // separator check below.
  for (int32_t entry = 2; entry < count; ++entry)
    if (compareKeys(page.GetPKey(entry), page.GetPKey(entry - 1)) < 0)
      IntegrityError(KDBErrNodeKeysOutOfOrder, page.PageNo(), entry);
  TKDBEntryCopy last{std::vector<uint8_t>(page.KeyPrefixSize()), std::vector<uint8_t>(keyRef.FReferenceSize)};
  TKDBEntryCopy first = last;
  for (int32_t entry = 1; entry < count; ++entry) {
    const uint8_t* separator = page.GetPKey(entry);
    // For separator S at entry n, the last entry of child n-1 must not lie above S and the first
    // entry of child n must not lie below it; an empty child skips its half of the check.
    const bool hasLast = Child(page, sessionID, entry - 1).GetLastEntry(sessionID, last.Key.data(), last.Reference.data());
    const bool hasFirst = Child(page, sessionID, entry).GetFirstEntry(sessionID, first.Key.data(), first.Reference.data());
    if (hasLast && compareKeys(last.Key.data(), separator) > 0)
      IntegrityError(KDBErrChildLastKeyAboveSeparator, page.PageNo(), entry);
    if (hasFirst && compareKeys(first.Key.data(), separator) < 0)
      IntegrityError(KDBErrChildFirstKeyBelowSeparator, page.PageNo(), entry);
    // With whole keys, equal keys on both sides of a separator must keep their references rising
    // from the left child to the right one.
    if (hasLast && hasFirst && keyRef.ShortKeyIsFullKey() && compareKeys(last.Key.data(), first.Key.data()) == 0 &&
        keyRef.CompareReferences(last.Reference.data(), first.Reference.data()) >= 0)
      IntegrityError(KDBErrEqualKeysAcrossChildren, page.PageNo(), entry);
  }
}
