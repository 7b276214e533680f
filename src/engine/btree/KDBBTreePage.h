#pragma once
// One page of a B+-tree (page type 12), and the tree operations started on a tree's root page.
//
// Data area of a B-tree page (after the 40-byte page header), little-endian:
//   0   1  IsRoot          1 on the root page
//   1   1  IsLeaf          1 on leaf pages
//   2   4  LeftPageNo      int32 left sibling on the same level, -1 = none
//   6   4  RightPageNo     int32 right sibling on the same level, -1 = none
//   10  1  HasKeys         1 on a root made by InitAsRoot; copied by splits
//   11  1  HasSuffixes     always 0
//   12  2  KeyPrefixSize   uint16 bytes of the key in every entry
//   14  2  EntryCount      uint16
//   16  2  PagePrefixSize  uint16, always 0
//   18 + PagePrefixSize    EntryCount entries sorted ascending by key
// An entry is the key followed by the reference: on a leaf the tree's reference (a record ID or
// a counter), on a node the int32 number of the child page. Node entry i covers the keys from
// its own key up to entry i + 1's key; the key of node entry 0 is not used. A node key is a copy
// of the first key its child subtree had when the entry was made, so it never lies above that
// subtree's keys nor below the keys of the subtree before it. Pages of one level are linked in
// key order. The root keeps its page number for the life of the tree.
//
// Pages are held through page guards: a TKDBBTreePage holds one use of its page and gives it
// back when it goes.

#include <cstdint>
#include <vector>

#include "engine/btree/KDBBTreeKeyRef.h"
#include "engine/btree/KDBKeyPath.h"
#include "engine/disk/KDBPage.h"
#include "engine/disk/KDBPageGuard.h"

class TKDBBTreePageController;

inline constexpr int32_t KDBBTreePageHeaderSize = 18;
inline constexpr uint16_t KDBNodeReferenceSize = 4;

class TKDBBTreePage : public TKDBPageController {
 public:
  // Takes over the use of the page that Guard holds.
  TKDBBTreePage(TKDBPageGuard guard, TKDBBTreeKeyRef& keyRef);
  TKDBBTreePage(TKDBBTreePage&&) noexcept = default;
  TKDBBTreePage& operator=(TKDBBTreePage&&) noexcept = default;

  // A new index page of the session, initialised with Init.
  static TKDBBTreePage AddIndexPage(TKDBPageManager& pageManager, TKDBBTreeKeyRef& keyRef, int32_t sessionID);
  // An index page of the session (checked against the file first); 20153 for another type.
  static TKDBBTreePage GetIndexPage(TKDBPageManager& pageManager, TKDBBTreeKeyRef& keyRef, int32_t sessionID,
                                    int32_t pageNo);
  // Gives the use back now.
  void PutIndexPage();
  // Frees the page when the session commits.
  static void RemoveIndexPage(TKDBPageManager& pageManager, int32_t sessionID, int32_t pageNo);

  TKDBBTreeKeyRef& KeyRef() const { return *LKeyRef; }
  TKDBPageManager& LPageManager() const { return *Page()->PageManager(); }
  void MarkDirty() const { SetIsDirty(true); }

  bool IsRoot() const;
  void SetIsRoot(bool value) const;
  bool IsLeaf() const;
  void SetIsLeaf(bool value) const;
  int32_t LeftPageNo() const;
  void SetLeftPageNo(int32_t pageNo) const;
  int32_t RightPageNo() const;
  void SetRightPageNo(int32_t pageNo) const;
  bool HasKeys() const;
  bool HasSuffixes() const;
  uint16_t KeyPrefixSize() const;
  void SetKeyPrefixSize(uint16_t size) const;
  int32_t EntryCount() const;
  void SetEntryCount(int32_t count) const;
  uint16_t PagePrefixSize() const;

  int32_t GetReferenceSize() const { return IsLeaf() ? LKeyRef->FReferenceSize : KDBNodeReferenceSize; }
  int32_t GetEntrySize() const { return KeyPrefixSize() + GetReferenceSize(); }
  int32_t GetEntriesOffset() const { return KDBBTreePageHeaderSize + PagePrefixSize(); }
  static constexpr int32_t GetSuffixPtrSize() { return 6; }
  uint8_t* GetPKey(int32_t position) const;
  uint8_t* GetPReference(int32_t position) const { return GetPKey(position) + KeyPrefixSize(); }
  // The child page of a node entry.
  int32_t ChildPageNo(int32_t position) const;
  void UpdateKey(int32_t position, const uint8_t* key) const;
  void UpdateReference(int32_t position, const uint8_t* reference) const;

  // All fields 0, no siblings.
  void Init() const;
  // Init, then an empty root leaf with keys of the tree's short key size.
  void InitAsRoot() const;
  // Replaces all entries with Count entries of Source from StartNo and copies Source's 18
  // header bytes; appends such a run; inserts it in front of the entries.
  void CopyFrom(const TKDBBTreePage& source, int32_t startNo, int32_t count) const;
  void AppendFrom(const TKDBBTreePage& source, int32_t startNo, int32_t count) const;
  void InsertFrom(const TKDBBTreePage& source, int32_t startNo, int32_t count) const;

  // Inserts an entry at Position (Key nil: zeros); a page without room is enlarged by one entry
  // first, to be split by the caller.
  void InsertEntry(int32_t position, const uint8_t* key, const uint8_t* reference) const;
  // Removes the entry at Position; 20025 on an empty page.
  void DeleteEntry(int32_t position) const;
  bool HasRoomForEntry() const;
  bool IsOverfull() const;
  bool IsUnderfull() const;
  // Whether this page's entries fit into Sibling together with Sibling's own. An empty page
  // always can be dropped.
  bool CanMergeInto(const TKDBBTreePage& sibling) const;

  // Tree operations, started on the root page (see TKDBBTreePageController).
  void InsertLeafEntry(int32_t sessionID, const uint8_t* key, TKDBKeyPath* keyPath, const uint8_t* reference);
  bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TKDBKeyPath* keyPath, const uint8_t* reference);
  bool FindEntry(int32_t sessionID, const uint8_t* key, TKDBKeyPath& position, const uint8_t* reference);
  bool FindByCondition(int32_t sessionID, bool first, TKDBSearchCondition condition, TKDBKeyPath& position,
                       const uint8_t* key);
  bool GetFirstPosition(int32_t sessionID, TKDBKeyPath& position);
  bool GetLastPosition(int32_t sessionID, TKDBKeyPath& position);
  bool GetFirstKey(int32_t sessionID, uint8_t* key);
  bool GetLastKey(int32_t sessionID, uint8_t* key);
  bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* reference);
  bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* reference);
  void FreeAllPages(int32_t sessionID, bool keepRootPage);
  void CheckIntegrity(int32_t sessionID, TKDBKeyPath& keyPath);
  // Only for nodes: 20020 / 20024 on a leaf.
  void InsertNodeEntry(int32_t position, const uint8_t* key, int32_t childPageNo);
  void DeleteNodeEntry(int32_t position);

  TKDBBTreePageController& Controller() const;

 private:
  // 30738 for a page whose sizes, counts or siblings do not fit the tree and the file.
  void CheckShape() const;

  TKDBPageGuard FGuard;
  TKDBBTreeKeyRef* LKeyRef;
};
