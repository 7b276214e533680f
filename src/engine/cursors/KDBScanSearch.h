#pragma once
// One search over a cursor's table: the nearest row, in the cursor's order and the direction
// asked, that satisfies every condition in force (the cursor's range, filters, distinct and
// filter callback, plus an expression of Locate or a key of FindKey), or, with MarkAll, every
// such row marked in the cursor's record bitmap.
//
// The conditions are gathered into one list, key conditions are derived from the expressions'
// top-level AND operands where an index can serve them and merged per index; then the search
// either steps through the rows in the cursor's order testing each, or walks a range of one
// index, whichever promises fewer page reads. The conditions an index walk guarantees are taken
// out of their expressions while it runs and put back afterwards.
//
// The caller holds the database's critical section (and, in a multi-user session, the table's
// shared lock).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/KDBScanSearchCondition.h"
#include "engine/tables/KDBRecordBitmap.h"

class TKDBLocalCursor;
class TKDBDiskTableData;
class TKDBBTreeRecordIndex;
class TKDBExpression;
struct TKDBIndexKeyCondition;

struct TKDBScanSearchRequest {
  TKDBExpression* SearchExpression = nullptr;  // of Locate or a match test
  const TKDBScanSearchCondition* KeyCondition = nullptr;  // of FindKey
  bool GoForward = true;
  bool Restart = false;  // from the first row (forward) or the last one, not from the cursor's
  bool MarkAll = false;  // every matching row's bit set in Bitmap; nothing is answered
  TKDBRecordBitmap* Bitmap = nullptr;  // the cursor's, when the search may use or fill it
};

class TKDBScanSearch {
 public:
  explicit TKDBScanSearch(TKDBLocalCursor& cursor);

  // Whether a row was found, and which.
  bool Run(const TKDBScanSearchRequest& request, TKDBPageItemID& found);
  // How the last run found its rows, for a person to read.
  const std::string& Plan() const { return FPlan; }

 private:
  void GatherConditions(const TKDBScanSearchRequest& request);
  void AddKeyCondition(const uint8_t* key, int32_t keyFieldCount, TKDBSearchCondition condition);
  // False when two conditions leave no possible row.
  bool MergeKeyConditions();
  void ChoosePlan(const TKDBScanSearchRequest& request);
  double ScanCostInCursorOrder(const TKDBScanSearchRequest& request);
  bool Execute(const TKDBScanSearchRequest& request, TKDBPageItemID& found);
  // A bitmap the search left complete shows one row of each distinct key.
  void FinishBitmap(const TKDBScanSearchRequest& request);
  void DescribePlan();

  // The four ways.
  bool SearchSequential(const TKDBScanSearchRequest& request, TKDBPageItemID& found);
  bool SearchIndexInOwnOrder(const TKDBScanSearchRequest& request, TKDBPageItemID& found);
  bool SearchNearestByRecordID(const TKDBScanSearchRequest& request, TKDBPageItemID& found);
  bool SearchNearestInCursorIndex(const TKDBScanSearchRequest& request, TKDBPageItemID& found);
  bool WalkBitmap(const TKDBScanSearchRequest& request, TKDBPageItemID& found);

  // Whether the row passes every condition the plan does not guarantee.
  bool RowPasses(const uint8_t* row, TKDBPageItemID recordID);
  // Whether a row found by the plan's index walk must still be read and tested: false when the
  // walk guarantees every condition.
  bool RowTestNeeded() const;
  // Reads the row an index walk found into FRow and tests it; 30745 when it holds no row.
  bool IndexedRowPasses(TKDBPageItemID recordID);
  // The same, but a walk that only marks rows reads none when there is no test to make (a later
  // read of a marked row still finds a damaged entry).
  bool WalkedRowPasses(const TKDBScanSearchRequest& request, TKDBPageItemID recordID) {
    return (request.MarkAll && !FRowTestNeeded) || IndexedRowPasses(recordID);
  }
  static bool KeyComparisonPasses(TKDBSearchCondition condition, int comparison);
  TKDBIndexKeyCondition IndexCondition(int32_t conditionNo) const;
  void MarkRow(const TKDBScanSearchRequest& request, TKDBPageItemID recordID, const uint8_t* row);
  // Whether the cursor's row is one of the run of keys equal to the plan's key; if so, the walk
  // is set to go on after its entry (recordID and FRow name it).
  bool StartsAtCurrentRowOfRun(TKDBBTreeRecordIndex& index, const TKDBScanSearchCondition& plan,
                               TKDBPageItemID& recordID);
  // The current row's position in the cursor's index; false when it cannot be placed there.
  bool CurrentPositionInCursorIndex(TKDBKeyPath& position);
  bool StartsBeyondTheEnd(const TKDBScanSearchRequest& request) const;
  bool IsKeyCondition(int32_t conditionNo) const { return FConditions[conditionNo].Expression == nullptr; }

  TKDBLocalCursor* LCursor;
  TKDBDiskTableData* LTable;
  int32_t FSessionID;
  TKDBScanSearchConditionArray FConditions;
  int32_t FScanConditionNo = -1;
  int32_t FScanEndConditionNo = -1;
  bool FNothingCanMatch = false;
  bool FRowTestNeeded = true;
  // Distinct moves from the current row: only rows beyond its key take part.
  bool FBeyondDistinctKey = false;
  std::vector<uint8_t> FRow;  // the candidate row
  std::string FPlan;
};
