/*
 * Keeps the record pages of a table, each with its row count, as entries of the B-tree FTree under
 * a four-byte little-endian page-number key, and answers placement, page walking and record-number
 * lookups from them. Changes to the counts go through AddRecord and DeleteRecord, and both bump
 * FVersion first. Record-number lookups read from a cached TRowMap, which RowMap rebuilds by a
 * full walk when the session, version or root page differs from the one it was built for.
 */
#include "engine/btree/KDBBTreeRecordPageIndex.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

bool TKDBBTreeRecordPageIndex::FindPageForNewRecord(int32_t sessionID, int32_t& pageNo) {
  return FindPageWithRoom(sessionID, 1, pageNo);
}

// Finds the first entry whose key is at or above FromPageNo, then steps forward entry by entry
// until a page has room; the walk may cross leaves because Next moves along the tree.
bool TKDBBTreeRecordPageIndex::FindPageForNewRecordFrom(int32_t sessionID, int32_t fromPageNo, int32_t& pageNo) {
  CheckRoot(KDBErrFindPageFromWithoutPageIndex);
  uint8_t key[4];
  KDBPutLE<int32_t>(key, fromPageNo);
  TKDBKeyPath position;
  if (!FTree.FindByCondition(sessionID, true, scGreaterEqual, key, position)) return false;
  do {
    const TPageCount entry = ReadEntry(sessionID, position);
    if (HasRoom(entry.Count, 1)) {
      pageNo = entry.PageNo;
      return true;
    }
  } while (FTree.Next(sessionID, position, KDBErrWalkPageIndex));
  return false;
}

void TKDBBTreeRecordPageIndex::AddRecord(int32_t sessionID, int32_t pageNo, int32_t addCount) {
  // The cache is dropped before the change, so a change that throws midway still leaves no stale
  // map behind.
  Invalidate();
  AddToPage(sessionID, pageNo, addCount);
}

void TKDBBTreeRecordPageIndex::DeleteRecord(int32_t sessionID, int32_t pageNo, int32_t newItemCount) {
  Invalidate();
  // A non-negative NewItemCount replaces the count outright; a negative one means one row fewer,
  // and an empty page then raises 20112 instead of going below zero.
  ChangePageCount(sessionID, pageNo, [newItemCount](int32_t rows) {
    if (newItemCount >= 0) return newItemCount;
    if (rows == 0) throw EKDBException(KDBErrPageIndexPageEmpty);
    return rows - 1;
  });
}

bool TKDBBTreeRecordPageIndex::GetFirstRecordPage(int32_t sessionID, int32_t& pageNo) {
  CheckRoot(KDBErrWalkPageIndex);
  TKDBKeyPath position;
  if (!FTree.GetFirstPosition(sessionID, position)) return false;
  pageNo = ReadEntry(sessionID, position).PageNo;
  return true;
}

bool TKDBBTreeRecordPageIndex::GetLastRecordPage(int32_t sessionID, int32_t& pageNo) {
  CheckRoot(KDBErrWalkPageIndex);
  TKDBKeyPath position;
  if (!FTree.GetLastPosition(sessionID, position)) return false;
  pageNo = ReadEntry(sessionID, position).PageNo;
  return true;
}

bool TKDBBTreeRecordPageIndex::GetNextRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& pageNo) {
  return StepRecordPage(sessionID, currentPageNo, pageNo, true, KDBErrNextRecordPageNotListed);
}

bool TKDBBTreeRecordPageIndex::GetPriorRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& pageNo) {
  return StepRecordPage(sessionID, currentPageNo, pageNo, false, KDBErrPriorRecordPageNotListed);
}

bool TKDBBTreeRecordPageIndex::StepRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& pageNo,
                                              bool forward, const TKDBErrorCode& notListed) {
  CheckRoot(KDBErrWalkPageIndex);
  TKDBKeyPath position;
  // The current page must be listed exactly; unlike GetRecordPageAfter/Before, a missing page is
  // an error rather than a starting point.
  if (!FindPage(sessionID, currentPageNo, position)) throw EKDBException(notListed);
  const bool moved = forward ? FTree.Next(sessionID, position, KDBErrWalkPageIndex)
                             : FTree.Prior(sessionID, position, KDBErrWalkPageIndex);
  // No move means the current page is the first or last one listed.
  if (!moved) return false;
  pageNo = ReadEntry(sessionID, position).PageNo;
  return true;
}

bool TKDBBTreeRecordPageIndex::GetRecordPageAfter(int32_t sessionID, int32_t pageNo, int32_t& found) {
  return NeighbourRecordPage(sessionID, pageNo, scGreater, found);
}

bool TKDBBTreeRecordPageIndex::GetRecordPageBefore(int32_t sessionID, int32_t pageNo, int32_t& found) {
  return NeighbourRecordPage(sessionID, pageNo, scLower, found);
}

bool TKDBBTreeRecordPageIndex::NeighbourRecordPage(int32_t sessionID, int32_t pageNo, TKDBSearchCondition condition,
                                                   int32_t& found) {
  CheckRoot(KDBErrWalkPageIndex);
  uint8_t key[4];
  KDBPutLE<int32_t>(key, pageNo);
  TKDBKeyPath position;
  // Condition decides both the comparison and the boolean flag passed with it, so scGreater and
  // scLower each get their own flag value.
  if (!FTree.FindByCondition(sessionID, condition == scGreater, condition, key, position)) return false;
  found = ReadEntry(sessionID, position).PageNo;
  return true;
}

const TKDBBTreeRecordPageIndex::TRowMap& TKDBBTreeRecordPageIndex::RowMap(int32_t sessionID) {
  CheckRoot(KDBErrWalkPageIndex);
  // The cached map is reused only when all three match; a change by this object bumps FVersion,
  // and a new root or another session forces a rebuild.
  if (FRowMap.SessionID == sessionID && FRowMap.Version == FVersion && FRowMap.RootPageNo == RootPageNo())
    return FRowMap;
  TRowMap map;
  map.SessionID = sessionID;
  map.Version = FVersion;
  map.RootPageNo = RootPageNo();
  ForEachPage(sessionID, [&](const TPageCount& entry) {
    map.Pages.push_back(entry.PageNo);
    // RowsBefore takes Total before this page's count is added, so it holds the rows on all
    // earlier pages; counts 3, 5, 2 give 0, 3, 8 and Total 10.
    map.RowsBefore.push_back(map.Total);
    map.Total += entry.Count;
    return true;
  });
  FRowMap = std::move(map);
  return FRowMap;
}

void TKDBBTreeRecordPageIndex::GetRecordByRecNo(int32_t sessionID, int32_t& pageNo, int32_t& recNoOnPage,
                                                int32_t recNo) {
  const TRowMap& map = RowMap(sessionID);
  // Also rules out an empty table (Total 0), and with RowsBefore[0] = 0 it keeps upper_bound from
  // returning begin, so the step back below stays in range.
  if (recNo < 0 || recNo >= map.Total) throw EKDBException(KDBErrPageIndexRecNoTooLarge);
  // The last page with fewer rows before it than RecNo + 1.
  const auto found = std::upper_bound(map.RowsBefore.begin(), map.RowsBefore.end(), int64_t(recNo)) - 1;
  const auto index = static_cast<size_t>(found - map.RowsBefore.begin());
  pageNo = map.Pages[index];
  recNoOnPage = static_cast<int32_t>(recNo - *found);
}

void TKDBBTreeRecordPageIndex::GetRecNoByRecord(int32_t sessionID, int32_t pageNo, int32_t& recNo,
                                                int32_t recNoOnPage) {
  const TRowMap& map = RowMap(sessionID);
  // Binary search on Pages relies on them being ascending, the page order the walk listed them in.
  const auto found = std::lower_bound(map.Pages.begin(), map.Pages.end(), pageNo);
  if (found == map.Pages.end() || *found != pageNo) throw EKDBException(KDBErrRecNoPageNotListed);
  // RecNoOnPage is added unchecked; the sum is narrowed back to int32.
  recNo = static_cast<int32_t>(map.RowsBefore[static_cast<size_t>(found - map.Pages.begin())] + recNoOnPage);
}

void TKDBBTreeRecordPageIndex::Validate(int32_t sessionID, int64_t storedRecordCount) {
  CheckRoot(KDBErrWalkPageIndex);
  int64_t listed = 0;
  // Counts are summed as int64, so many full pages cannot overflow the total before it is
  // compared.
  ForEachPage(sessionID, [&](const TPageCount& entry) {
    listed += entry.Count;
    return true;
  });
  if (listed != storedRecordCount)
    throw EKDBException(KDBErrRecordPageIndexCount, {listed, storedRecordCount});
}
