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

  TKDBRecordKeyRef& KeyRef() { return FKeyRef; }
  TKDBBTree& Tree() { return FTree; }

 private:
  void CheckRoot(const TKDBErrorCode& error) const;
  // The short key of the row in the scratch buffer.
  const uint8_t* ShortKey(const uint8_t* recordBuffer);
  bool KeysDiffer(const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer);
  // A move that ran off the last (forward) or first entry.
  static void PastTheEnd(TKDBNavigationInfo& navigationInfo, bool forward);
  // Reads the row of the entry at the position into the navigation and the cache.
  void TakeRow(int32_t sessionID, const TKDBKeyPath& position, TKDBNavigationInfo& navigationInfo,
               int32_t tableState, TKDBIndexPositionCache& cache);

  TKDBPageManager* LPageManager;
  TKDBKeyRecordSource* LTable;
  TKDBRecordKeyRef FKeyRef;
  TKDBBTree FTree;
  bool FUnique = false;
  int32_t FIndexID = -1;
  std::vector<uint8_t> FKey;  // scratch: one short key
  std::vector<uint8_t> FFullKey1;
  std::vector<uint8_t> FFullKey2;
};
