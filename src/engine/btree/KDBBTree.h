#pragma once
// One B+-tree as its users see it: the root page's number (the tree's identity), its key layout
// and the page manager its pages come from. Every operation takes the root page in the caller's
// session and gives back every page it took, also when it fails.

#include <cstdint>

#include "engine/base/KDBErrorCodes.h"
#include "engine/btree/KDBBTreePage.h"

class TKDBBTree {
 public:
  TKDBBTree(TKDBPageManager& pageManager, TKDBBTreeKeyRef& keyRef, int32_t rootPageNo = -1)
      : LPageManager(&pageManager), LKeyRef(&keyRef), FRootPageNo(rootPageNo) {}

  // Adds an empty root leaf in the session; its number becomes the tree's.
  int32_t CreateRoot(int32_t sessionID);
  // The root page, held until the result goes.
  TKDBBTreePage Root(int32_t sessionID) const;
  int32_t RootPageNo() const { return FRootPageNo; }
  TKDBBTreeKeyRef& KeyRef() const { return *LKeyRef; }
  TKDBPageManager& PageManager() const { return *LPageManager; }

  void Insert(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TKDBKeyPath* keyPath = nullptr);
  bool Delete(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TKDBKeyPath* keyPath = nullptr);
  bool FindEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference, TKDBKeyPath& position);
  bool FindByCondition(int32_t sessionID, bool first, TKDBSearchCondition condition, const uint8_t* key,
                       TKDBKeyPath& position);
  bool GetFirstPosition(int32_t sessionID, TKDBKeyPath& position);
  bool GetLastPosition(int32_t sessionID, TKDBKeyPath& position);
  // Every page of the tree goes, the root too unless KeepRootPage (then it is an empty root leaf).
  void FreeAllPages(int32_t sessionID, bool keepRootPage);
  void CheckIntegrity(int32_t sessionID);

  // Moves the position one entry forward / back; false past the last / first entry. A level
  // whose page has no sibling where one is needed raises NoSibling, the caller's entry with the
  // text "Index error: invalid page number".
  bool Next(int32_t sessionID, TKDBKeyPath& position, const TKDBErrorCode& noSibling) const;
  bool Prior(int32_t sessionID, TKDBKeyPath& position, const TKDBErrorCode& noSibling) const;
  // Copies the key and / or reference of the leaf entry the position stands on (either may be
  // nil).
  void ReadEntry(int32_t sessionID, const TKDBKeyPath& position, uint8_t* key, uint8_t* reference) const;
  // Replaces the reference of the leaf entry the position stands on; the key stays.
  void WriteReference(int32_t sessionID, const TKDBKeyPath& position, const uint8_t* reference);
  // Names the tree by its root page (-1: no tree).
  void SetRootPageNo(int32_t rootPageNo) { FRootPageNo = rootPageNo; }

 private:
  TKDBBTreePage Page(int32_t sessionID, int32_t pageNo) const;
  // Starts a position with a fresh path.
  static TKDBKeyPath& Restart(TKDBKeyPath& position);

  TKDBPageManager* LPageManager;
  TKDBBTreeKeyRef* LKeyRef;
  int32_t FRootPageNo;
};
