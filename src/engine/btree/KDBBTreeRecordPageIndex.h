#pragma once
// The record pages of a table with the number of rows on each, in page order: where a new row
// goes, and the pages in the order record numbers count them.

#include <vector>

#include "engine/btree/KDBBTreePageIndex.h"

class TKDBBTreeRecordPageIndex : public TKDBBTreePageIndex {
 public:
  using TKDBBTreePageIndex::TKDBBTreePageIndex;

  // A page holding fewer than FMaxRecordsOnPage rows.
  bool HasRoom(int32_t value, int32_t) const override { return value < FMaxRecordsOnPage; }

  // A listed page with room for one more row; false when the pages looked at are full.
  bool FindPageForNewRecord(int32_t sessionID, int32_t& pageNo);
  // The first listed page from FromPageNo on with room for one more row, whichever leaf lists
  // it; false when every one is full.
  bool FindPageForNewRecordFrom(int32_t sessionID, int32_t fromPageNo, int32_t& pageNo);
  // AddCount more rows on the page (20106 when it is full).
  void AddRecord(int32_t sessionID, int32_t pageNo, int32_t addCount);
  // The page now holds NewItemCount rows, or one row less when NewItemCount is negative (20112
  // when it held none); a page left without rows leaves the list. 20111 for a page not listed.
  void DeleteRecord(int32_t sessionID, int32_t pageNo, int32_t newItemCount);

  // The first / last record page; false when the table has none.
  bool GetFirstRecordPage(int32_t sessionID, int32_t& pageNo);
  bool GetLastRecordPage(int32_t sessionID, int32_t& pageNo);
  // The record page after / before CurrentPageNo; false at the end. 20104 / 20105 when the
  // current page is not listed.
  bool GetNextRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& pageNo);
  bool GetPriorRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& pageNo);
  // The first record page above / last below PageNo, listed or not (a page whose last row just
  // went is no longer listed); false when there is none.
  bool GetRecordPageAfter(int32_t sessionID, int32_t pageNo, int32_t& found);
  bool GetRecordPageBefore(int32_t sessionID, int32_t pageNo, int32_t& found);

  // The page and the row's place on it (0-based) of the 0-based record number RecNo (20113
  // beyond the last row).
  void GetRecordByRecNo(int32_t sessionID, int32_t& pageNo, int32_t& recNoOnPage, int32_t recNo);
  // The 0-based record number of the row RecNoOnPage of the page (20114 for a page not listed).
  void GetRecNoByRecord(int32_t sessionID, int32_t pageNo, int32_t& recNo, int32_t recNoOnPage);
  // Raises 20292 unless the listed rows add up to StoredRecordCount.
  void Validate(int32_t sessionID, int64_t storedRecordCount);
  // Forgets what record numbers were worked out from: the pages may have changed behind this
  // object (another process's commit, a rollback, a new or emptied index).
  void Invalidate() { ++FVersion; }

 private:
  // The listed pages in page order with the rows before each, as one session last walked them;
  // record numbers are then found by binary search instead of a walk. Valid until the next
  // change or Invalidate.
  struct TRowMap {
    int32_t SessionID = -1;
    uint64_t Version = 0;
    int32_t RootPageNo = -1;
    std::vector<int32_t> Pages;
    std::vector<int64_t> RowsBefore;
    int64_t Total = 0;
  };
  const TRowMap& RowMap(int32_t sessionID);

  bool StepRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& pageNo, bool forward,
                      const TKDBErrorCode& notListed);
  bool NeighbourRecordPage(int32_t sessionID, int32_t pageNo, TKDBSearchCondition condition, int32_t& found);

  uint64_t FVersion = 1;
  TRowMap FRowMap;
};
