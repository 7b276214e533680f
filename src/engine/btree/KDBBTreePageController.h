#pragma once
// The operations of a B+-tree, split by the kind of page they run on: a leaf holds the entries,
// a node routes to its children. TKDBBTreePage dispatches each operation to the leaf or the node
// controller by its IsLeaf flag; a node's operation descends into its children the same way.

#include <cstdint>
#include <vector>

#include "engine/btree/KDBBTreePage.h"

// What a page reports to its parent after an insert: the page split off to its right (-1 when
// none) with the first key of that page, to be inserted as a node entry after the page's own.
struct TKDBBTreeSplit {
  bool Happened = false;  // the page split (a root splits in place and reports no new page)
  int32_t NewPageNo = -1;
  std::vector<uint8_t> Key;
};

// What a page reports to its parent after a delete.
enum TKDBBTreeDeleteResult : uint8_t {
  bdrNotFound,
  bdrDeleted,
  bdrMergedIntoLeft,   // the page's entries went to its left sibling; the page is to be removed
  bdrMergedIntoRight,  // the same with the right sibling
};

class TKDBBTreePageController {
 public:
  virtual ~TKDBBTreePageController() = default;

  // The probe (Key, Reference) against entry Position: -1, 0 or 1. Equal keys are ordered by
  // the reference when one is given: a leaf compares it with the entry's, a node with the first
  // entry of the entry's child subtree.
  virtual int CompareEntry(TKDBBTreePage& page, int32_t sessionID, int32_t position, const uint8_t* key,
                           const uint8_t* reference) = 0;
  // Adds the entry below Page; ReShaped is set when any page split.
  virtual TKDBBTreeSplit InsertLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                         TKDBKeyPath& keyPath, const uint8_t* reference, bool& reShaped) = 0;
  virtual TKDBBTreeDeleteResult DeleteLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                                TKDBKeyPath& keyPath, const uint8_t* reference) = 0;
  virtual void FreeAllPages(TKDBBTreePage& page, int32_t sessionID, bool keepRootPage) = 0;
  virtual void CheckIntegrity(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& keyPath) = 0;
  virtual bool FindEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, TKDBKeyPath& position,
                         const uint8_t* reference) = 0;
  virtual bool GetFirstPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) = 0;
  virtual bool GetLastPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) = 0;
  virtual bool FindByCondition(TKDBBTreePage& page, int32_t sessionID, bool first, TKDBSearchCondition condition,
                               TKDBKeyPath& position, const uint8_t* key) = 0;
  bool GetFirstKey(TKDBBTreePage& page, int32_t sessionID, uint8_t* key) {
    return GetFirstEntry(page, sessionID, key, nullptr);
  }
  bool GetLastKey(TKDBBTreePage& page, int32_t sessionID, uint8_t* key) {
    return GetLastEntry(page, sessionID, key, nullptr);
  }
  // The smallest / largest entry of the subtree (Key or Reference may be nil); false when empty.
  virtual bool GetFirstEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key, uint8_t* reference) = 0;
  virtual bool GetLastEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key, uint8_t* reference) = 0;
};

class TKDBBTreeLeafController : public TKDBBTreePageController {
 public:
  int CompareEntry(TKDBBTreePage& page, int32_t sessionID, int32_t position, const uint8_t* key,
                   const uint8_t* reference) override;
  TKDBBTreeSplit InsertLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, TKDBKeyPath& keyPath,
                                 const uint8_t* reference, bool& reShaped) override;
  TKDBBTreeDeleteResult DeleteLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                        TKDBKeyPath& keyPath, const uint8_t* reference) override;
  void FreeAllPages(TKDBBTreePage& page, int32_t sessionID, bool keepRootPage) override;
  void CheckIntegrity(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& keyPath) override;
  bool FindEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, TKDBKeyPath& position,
                 const uint8_t* reference) override;
  bool GetFirstPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) override;
  bool GetLastPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) override;
  bool FindByCondition(TKDBBTreePage& page, int32_t sessionID, bool first, TKDBSearchCondition condition,
                       TKDBKeyPath& position, const uint8_t* key) override;
  bool GetFirstEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key, uint8_t* reference) override;
  bool GetLastEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key, uint8_t* reference) override;

 private:
  // The position of the entry (Key, Reference); -1 when there is none.
  int32_t LocateEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, const uint8_t* reference);
};

class TKDBBTreeNodeController : public TKDBBTreePageController {
 public:
  int CompareEntry(TKDBBTreePage& page, int32_t sessionID, int32_t position, const uint8_t* key,
                   const uint8_t* reference) override;
  TKDBBTreeSplit InsertLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, TKDBKeyPath& keyPath,
                                 const uint8_t* reference, bool& reShaped) override;
  TKDBBTreeDeleteResult DeleteLeafEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                                        TKDBKeyPath& keyPath, const uint8_t* reference) override;
  void FreeAllPages(TKDBBTreePage& page, int32_t sessionID, bool keepRootPage) override;
  void CheckIntegrity(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& keyPath) override;
  bool FindEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, TKDBKeyPath& position,
                 const uint8_t* reference) override;
  bool GetFirstPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) override;
  bool GetLastPosition(TKDBBTreePage& page, int32_t sessionID, TKDBKeyPath& position) override;
  bool FindByCondition(TKDBBTreePage& page, int32_t sessionID, bool first, TKDBSearchCondition condition,
                       TKDBKeyPath& position, const uint8_t* key) override;
  bool GetFirstEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key, uint8_t* reference) override;
  bool GetLastEntry(TKDBBTreePage& page, int32_t sessionID, uint8_t* key, uint8_t* reference) override;

 private:
  // The child an insert or delete of (Key, Reference) goes down to.
  int32_t DescentEntry(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, const uint8_t* reference);
  TKDBBTreePage Child(TKDBBTreePage& page, int32_t sessionID, int32_t position) const;
};
