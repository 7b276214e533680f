#pragma once
// A table index in a B+-tree: keys built from the rows' columns, each leaf entry pointing at one
// row by its record ID. Every row of the table has exactly one entry; entries with equal keys
// follow record-ID order. A unique (or primary) index refuses a second row with an equal key.
//
// Record numbers in index order are 1-based: an entry's number is its place on its leaf plus
// the entries of every leaf to its left.

#include <cstdint>
#include <vector>

#include "engine/btree/KDBBTree.h"
#include "engine/btree/KDBIndexKeyCondition.h"
#include "engine/btree/KDBIndexSearchInfo.h"
#include "engine/btree/KDBIndexVisibility.h"
#include "engine/btree/KDBNavigationInfo.h"
#include "engine/btree/KDBRecordKeyRef.h"
#include "engine/metadata/KDBIndexDef.h"

// Where a cursor last stood in an index: reused only for the same index, row and table state.
struct TKDBIndexPositionCache {
  int32_t IndexID = -1;
  int32_t TableState = -1;
  TKDBPageItemID RecordID;
  TKDBKeyPath Position;
};

class TKDBBTreeRecordIndex {
 public:
  TKDBBTreeRecordIndex(TKDBPageManager& pageManager, TKDBKeyRecordSource& table);

  // A new empty index of the definition in the session; its root page goes into the definition.
  void CreateIndex(int32_t sessionID, TKDBIndexDef& indexDef);
  // The stored index the definition names.
  void OpenIndex(const TKDBIndexDef& indexDef);
  // Frees every page, the root too (20119 without an index).
  void DropIndex(int32_t sessionID);
  // Frees every page but the root, which becomes an empty index (20120 without an index).
  void EmptyIndex(int32_t sessionID);
  int32_t RootPageNo() const { return FTree.RootPageNo(); }

  // False for a unique index that already holds the row's key (20126 without an index).
  bool CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer);
  // CanInsertRecord of the new row when it differs from the old one in the index's columns.
  bool CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer);
  // The row's entry in (20127 without an index) and out (20027 when it is not there).
  void InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID);
  void DeleteRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID);
  // A changed row: before it is stored its old entry goes (20250 when missing), after it is
  // stored its new entry comes; nothing happens when the keys are equal.
  void UpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer,
                    TKDBPageItemID recordID, bool beforeNewRecordIsStored);

  // The row's entry (20124 without an index); false when the row is not in the index.
  bool GetIndexPosition(int32_t sessionID, TKDBPageItemID recordID, const uint8_t* recordBuffer,
                        TKDBKeyPath& position);
  // The row's 1-based number in index order; -1 when the row is not in the index.
  int64_t GetRecNoByRecordID(int32_t sessionID, TKDBPageItemID recordID, const uint8_t* recordBuffer);
  // The row of the 1-based number (20074 for an empty index, 20075 beyond the last entry).
  TKDBPageItemID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo);
  int32_t GetMaxEntriesPerPage() const;

  // A move in the index's order from the navigation record (its row image and record ID, or its
  // first / last position); the row found is read into the navigation's image. 20053 for
  // grmCurrent, 20123 without an index.
  void GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo, int32_t tableState,
                       TKDBIndexPositionCache& cache);
  // The move when the navigation's row has gone: to the first row whose key is above the row's
  // key as last read (grmNext), or the last one below it; rows with an equal key are skipped.
  // 20293 without an index.
  void GetClosestRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo, int32_t tableState,
                              TKDBIndexPositionCache& cache);

  // The next row of a search by key conditions, in the direction asked: its key satisfies the
  // start condition and does not pass the end condition. The search info carries the walk from
  // call to call. A search starts by Restart, at the first row satisfying the start condition
  // (or at the first / last row without one), or else from the row RecordID names (whose image
  // is RecordBuffer): at the start when that row lies before it, otherwise at the row after it.
  // Without a start condition there is no end either. False when no row is left; 20078 for
  // Restart on a started search, 20716 for a started search asked the other way, 20710
  // without an index.
  bool FindRecord(int32_t sessionID, bool restart, TKDBIndexSearchInfo& searchInfo, TKDBPageItemID& recordID,
                  const uint8_t* recordBuffer, const TKDBIndexKeyCondition* endCondition,
                  const TKDBIndexKeyCondition* startCondition, bool goForward);
  // The order of two conditions in the index: -1 when the first bounds the keys from below, 1
  // from above, 0 otherwise.
  static int CompareConditions(const TKDBIndexKeyCondition& condition1, const TKDBIndexKeyCondition& condition2);
  // Roughly how many of TotalCount rows lie between the two conditions, from where their
  // first and last entries stand in the tree; 0 when either finds no entry. 20125 without an
  // index.
  int64_t GetApproxRangeRecordCount(int32_t sessionID, const TKDBIndexKeyCondition& condition1,
                                    const TKDBIndexKeyCondition& condition2, int64_t totalCount);
  // Two rows in the index's order by its first IndexFieldCount columns: -1, 0 or 1.
  int CompareRecordBuffersByIndex(const uint8_t* recordBuffer1, const uint8_t* recordBuffer2, int32_t indexFieldCount);
  static int CompareRecordPositionsInIndex(const TKDBKeyPath& position1, const TKDBKeyPath& position2) {
    return position1.Compare(position2);
  }
  // The row at the position, found by its entry numbers from the root; the position gets the
  // pages and entry counts on the way. 20715 when it names no entry, 20714 without an index.
  TKDBPageItemID GetRecordIDByIndexPosition(int32_t sessionID, TKDBKeyPath& position);
  // Of every run of visible rows whose first DistinctFieldCount columns are equal, hides all
  // but the first in index order. 20712 without an index.
  void ApplyDistinctToRecordBitmap(int32_t sessionID, TKDBIndexVisibility& bitmap, int32_t distinctFieldCount);

  TKDBRecordKeyRef& KeyRef() { return FKeyRef; }
  TKDBBTree& Tree() { return FTree; }

 private:
  void CheckRoot(const TKDBErrorCode& error) const;
  // The short key of the row in the scratch buffer.
  const uint8_t* ShortKey(const uint8_t* recordBuffer);
  bool KeysDiffer(const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer);
  // Whether the stored keys of the two rows differ in any byte: a change the index's order
  // ignores (another case in a case-insensitive index) still changes the key its entry holds.
  bool StoredKeysDiffer(const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer);
  // A move that ran off the last (forward) or first entry.
  static void PastTheEnd(TKDBNavigationInfo& navigationInfo, bool forward);
  // Reads the row of the entry at the position into the navigation and the cache.
  void TakeRow(int32_t sessionID, const TKDBKeyPath& position, TKDBNavigationInfo& navigationInfo,
               int32_t tableState, TKDBIndexPositionCache& cache);

  // The first (First) or last entry satisfying the condition, comparing its key by
  // CompareFieldCount columns, text columns by prefix with PartialCompare.
  bool FindByKeyCondition(int32_t sessionID, bool first, const TKDBIndexKeyCondition& condition,
                          int32_t compareFieldCount, bool partialCompare, TKDBKeyPath& position);
  // Where a search starts; LandsOnPosition when that entry is the first answer itself rather
  // than the one before it.
  bool PositionSearch(int32_t sessionID, bool restart, TKDBPageItemID recordID, const uint8_t* recordBuffer,
                      const TKDBIndexKeyCondition* startCondition, bool goForward, TKDBKeyPath& position,
                      bool& landsOnPosition);
  TKDBPageItemID RecordIDAt(int32_t sessionID, const TKDBKeyPath& position) const;

  TKDBPageManager* LPageManager;
  TKDBKeyRecordSource* LTable;
  TKDBRecordKeyRef FKeyRef;
  TKDBBTree FTree;
  bool FUnique = false;
  int32_t FIndexID = -1;
  std::vector<uint8_t> FKey;  // scratch: one short key
  std::vector<uint8_t> FFullKey1;
  std::vector<uint8_t> FFullKey2;
  std::vector<uint8_t> FOtherKey;  // a second short key
};
