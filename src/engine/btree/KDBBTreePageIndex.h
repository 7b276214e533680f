#pragma once
// A per-table list of pages with a 16-bit counter each, kept in a B+-tree: the record page
// index counts the rows on each record page, the BLOB page index the bytes used on each BLOB
// page. A leaf entry is the page number (signed 32-bit key) with the counter (uint16,
// little-endian) as reference; a page whose counter falls to 0 leaves the list.

#include <cstdint>

#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBException.h"
#include "engine/btree/KDBBTree.h"
#include "engine/btree/KDBBTreeKeyRef.h"

class TKDBBTreePageIndex {
 public:
  explicit TKDBBTreePageIndex(TKDBPageManager& pageManager);
  TKDBBTreePageIndex(const TKDBBTreePageIndex&) = delete;
  TKDBBTreePageIndex& operator=(const TKDBBTreePageIndex&) = delete;
  virtual ~TKDBBTreePageIndex() = default;

  // Whether a page whose counter is Value can take Size more units.
  virtual bool HasRoom(int32_t value, int32_t size) const = 0;

  // A new empty list in the session; its root page number names it from then on.
  void CreateIndex(int32_t sessionID);
  void OpenIndex(int32_t rootPageNo) { FTree.SetRootPageNo(rootPageNo); }
  // Frees every page of the list, the root too (20110 without a list).
  void DropIndex(int32_t sessionID);
  // Frees every page but the root, which becomes an empty list (20110 without a list).
  void EmptyIndex(int32_t sessionID);
  int32_t RootPageNo() const { return FTree.RootPageNo(); }

  // Rows a record page holds (set by the record manager).
  int32_t FMaxRecordsOnPage = 0;

 protected:
  // One entry of the list.
  struct TPageCount {
    int32_t PageNo = -1;
    int32_t Count = 0;
  };

  // Raises the error ("Index error: invalid page number") when there is no list.
  void CheckRoot(const TKDBErrorCode& error) const;
  // The entry of the page; false when the page is not listed.
  bool FindPage(int32_t sessionID, int32_t pageNo, TKDBKeyPath& position);
  TPageCount ReadEntry(int32_t sessionID, const TKDBKeyPath& position) const;
  // The counter becomes Count; 0 removes the page from the list.
  void SetCount(int32_t sessionID, const TKDBKeyPath& position, const TPageCount& entry, int32_t count);
  // Adds Size to the page's counter, listing the page when it is not yet; 20106 when the page
  // has no room for it.
  void AddToPage(int32_t sessionID, int32_t pageNo, int32_t size);
  // Sets the page's counter to NewCount(counter); 20111 for a page not listed.
  template <typename TNewCount>
  void ChangePageCount(int32_t sessionID, int32_t pageNo, TNewCount&& newCount) {
    CheckRoot(KDBErrDeleteFromPageWithoutPageIndex);
    TKDBKeyPath position;
    if (!FindPage(sessionID, pageNo, position)) throw EKDBException(KDBErrPageIndexPageNotListed);
    const TPageCount entry = ReadEntry(sessionID, position);
    SetCount(sessionID, position, entry, newCount(entry.Count));
  }
  // The first page with room for Size more units among the entries of the last leaf (from its
  // last entry backwards), then of the first leaf (from its first entry forwards). Pages listed
  // only on the leaves between are not looked at: finding room quickly matters more than
  // filling every gap.
  bool FindPageWithRoom(int32_t sessionID, int32_t size, int32_t& pageNo);
  // Calls Visit(entry) for the listed pages in page order until it answers false.
  template <typename TVisit>
  void ForEachPage(int32_t sessionID, TVisit&& visit) {
    TKDBKeyPath position;
    if (!FTree.GetFirstPosition(sessionID, position)) return;
    do {
      if (!visit(ReadEntry(sessionID, position))) return;
    } while (FTree.Next(sessionID, position, KDBErrWalkPageIndex));
  }

  TKDBPageKeyRef FKeyRef;
  TKDBBTree FTree;
};
