/*
 * Runs a filtered search on a cursor's table. It either finds the next matching row in the
 * cursor's direction or marks every matching row in a record bitmap. Run drives the order:
 * GatherConditions collects key conditions and expressions, MergeKeyConditions folds key
 * conditions on one index together, ChoosePlan weighs an index range walk against a scan in cursor
 * order by estimated page cost, and Execute hands off to one of four walks. FConditions, the
 * chosen condition numbers (-1 for none), the FRow buffer and the FBeyondDistinctKey,
 * FNothingCanMatch and FPlan flags are shared between these steps.
 */
#include "engine/cursors/KDBScanSearch.h"

#include <algorithm>
#include <limits>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/metadata/KDBFieldValue.h"

// Keeps pointers to the cursor and its table data, so the cursor must outlive the search. The
// session ID is copied at construction.
TKDBScanSearch::TKDBScanSearch(TKDBLocalCursor& cursor)
    : LCursor(&cursor), LTable(&cursor.TableData()), FSessionID(cursor.SessionID) {}

// ---- gathering and merging ---------------------------------------------------------------------

void TKDBScanSearch::AddKeyCondition(const uint8_t* key, int32_t keyFieldCount, TKDBSearchCondition condition) {
  TKDBScanSearchCondition entry(true);
  // The key bytes are not copied; the condition points into the cursor's range or distinct buffer,
  // which must stay unchanged while the search runs.
  entry.KeyRecordBuffer = const_cast<uint8_t*>(key);
  entry.KeyRecordBufferSize = static_cast<int32_t>(LCursor->RecordBuffer.size());
  entry.KeyFieldCount = keyFieldCount;
  // Conditions added here are always on the cursor's current index.
  entry.IndexID = LCursor->IndexID;
  entry.Condition = condition;
  FConditions.AddCondition(entry);
}

// Collects conditions in this order: the request's explicit key condition, then the search, filter
// and SQL filter expressions, then the cursor's range bounds and distinct key, and last the index
// scan conditions derived from the expressions. An explicit key condition without an index throws.
void TKDBScanSearch::GatherConditions(const TKDBScanSearchRequest& request) {
  TKDBLocalCursor& cursor = *LCursor;
  if (request.KeyCondition) {
    if (request.KeyCondition->IndexID == -1) throw EKDBException(KDBErrNoIndexForKeySearch);
    FConditions.AddCondition(*request.KeyCondition);
  }
  for (TKDBExpression* expression :
       {request.SearchExpression, cursor.FFilterExpression.get(), cursor.FSQLFilterExpression})
    if (expression) FConditions.AddExpression(expression);
  // Range bounds and the distinct key are keys of the cursor's index, so a cursor in physical
  // order (-1) adds none.
  if (cursor.IndexID != -1) {
    // An exclusive range start becomes a strict bound, e.g. a start key of 5 gives "> 5" instead
    // of ">= 5"; the end maps the same way to "<" or "<=".
    if (cursor.FRangeStartBuffer)
      AddKeyCondition(cursor.FRangeStartBuffer->data(), cursor.FRangeStartKeyFieldCount,
                      cursor.FRangeStartExclusive ? scGreater : scGreaterEqual);
    if (cursor.FRangeEndBuffer)
      AddKeyCondition(cursor.FRangeEndBuffer->data(), cursor.FRangeEndKeyFieldCount,
                      cursor.FRangeEndExclusive ? scLower : scLowerEqual);
    // True when the cursor sits on a row and the search continues from it rather than restarting.
    const bool onRow = !cursor.FirstPosition && !cursor.LastPosition && !request.Restart;
    // With distinct applied, continuing from a row skips the rest of its key's run by adding a
    // strict bound in the search direction, e.g. forward from key 'A' adds "> 'A'". FinishBitmap
    // reads this flag later.
    FBeyondDistinctKey = cursor.IsDistinctApplied() && onRow && !cursor.FDistinctRecordBuffer.empty();
    if (FBeyondDistinctKey)
      AddKeyCondition(cursor.FDistinctRecordBuffer.data(), cursor.FDistinctFieldCount,
                      request.GoForward ? scGreater : scLower);
  }
  // Derived conditions are built after all expressions are in, so every expression has a chance to
  // yield an index condition.
  FConditions.CreateIndexScanConditionsFromExpressions(LTable->IndexDefs(), FSessionID);
}

namespace {

// Outcome of comparing two key conditions: keep both, keep the one that implies the other,
// collapse two opposite inclusive bounds on one key into an equality, or report that no row can
// satisfy both.
enum class TMerge { KeepBoth, KeepFirst, KeepSecond, Equality, NoRow };

// Lower bounds are the ones that require the row key to be greater than the condition key.
bool IsLowerBound(TKDBSearchCondition c) { return c == scGreater || c == scGreaterEqual; }

// Whether an equality's key (compared with a bound's key) lies inside the bound.
bool EqualityInsideBound(TKDBSearchCondition bound, int comparison) {
  switch (bound) {
    case scGreater: return comparison > 0;
    case scGreaterEqual: return comparison >= 0;
    case scLower: return comparison < 0;
    case scLowerEqual: return comparison <= 0;
    // Any other condition kind places no limit, so the equality is treated as inside it.
    default: return true;
  }
}

// Two conditions on one index, keys compared over their common leading columns
// (comparison: first key against second).
TMerge MergeTwo(const TKDBScanSearchCondition& a, const TKDBScanSearchCondition& b, int comparison) {
  const bool sameWidth = a.KeyFieldCount == b.KeyFieldCount;
  // Two equalities with different keys contradict. With equal keys, the wider one implies the
  // narrower, e.g. (A=1, B=2) against A=1 keeps the two-column equality.
  if (a.Condition == scEqual && b.Condition == scEqual) {
    if (comparison != 0) return TMerge::NoRow;
    return a.KeyFieldCount >= b.KeyFieldCount ? TMerge::KeepFirst : TMerge::KeepSecond;
  }
  if (a.Condition == scEqual || b.Condition == scEqual) {
    const bool firstIsEquality = a.Condition == scEqual;
    const TKDBScanSearchCondition& equality = firstIsEquality ? a : b;
    const TKDBScanSearchCondition& bound = firstIsEquality ? b : a;
    // An equality narrower than the bound cannot decide the bound's extra columns, e.g. A=1
    // against (A,B) > (1,5) keeps both.
    if (equality.KeyFieldCount < bound.KeyFieldCount) return TMerge::KeepBoth;
    // The comparison is first key against second; the sign is flipped so it always reads as
    // equality against bound.
    const int equalityAgainstBound = firstIsEquality ? comparison : -comparison;
    // Example: A=5 against A>3 compares 5 with 3, giving a positive result, so the equality lies
    // inside and is kept alone. A=3 against A>3 compares equal, which fails "> 0", so no row can
    // match.
    if (!EqualityInsideBound(bound.Condition, equalityAgainstBound)) return TMerge::NoRow;
    return firstIsEquality ? TMerge::KeepFirst : TMerge::KeepSecond;
  }
  // Two bounds of different widths are not merged.
  if (!sameWidth) return TMerge::KeepBoth;
  if (IsLowerBound(a.Condition) == IsLowerBound(b.Condition)) {
    // The tighter of two bounds from one side: the larger lower bound, the smaller upper one,
    // the strict one of two equal keys.
    if (comparison == 0) return a.Condition == scGreater || a.Condition == scLower ? TMerge::KeepFirst : TMerge::KeepSecond;
    // Example: a is ">= 5" and b is ">= 7": the comparison is negative, a is a lower bound, so b
    // is tighter and is kept.
    const bool firstTighter = IsLowerBound(a.Condition) ? comparison > 0 : comparison < 0;
    return firstTighter ? TMerge::KeepFirst : TMerge::KeepSecond;
  }
  // Orients the comparison as lower key against upper key, whichever of the two comes first.
  const int lowerAgainstUpper = IsLowerBound(a.Condition) ? comparison : -comparison;
  // A lower key below the upper key leaves a non-empty range, so both bounds stay; a lower key
  // above it leaves nothing.
  if (lowerAgainstUpper < 0) return TMerge::KeepBoth;
  if (lowerAgainstUpper > 0) return TMerge::NoRow;
  // With equal keys, ">= 5" and "<= 5" collapse to "= 5"; if either bound is strict, the range is
  // empty.
  const bool bothInclusive = a.Condition != scGreater && a.Condition != scLower && b.Condition != scGreater &&
                             b.Condition != scLower;
  return bothInclusive ? TMerge::Equality : TMerge::NoRow;
}

// What the kept condition guarantees now includes what the dropped one did (each node once).
void TakeOverParents(TKDBScanSearchCondition& kept, const TKDBScanSearchCondition& dropped) {
  // ParentExpressions and ParentExpressionNodes are parallel arrays and must stay the same length;
  // nodes the kept condition already holds are skipped so that none is listed twice.
  for (size_t i = 0; i < dropped.ParentExpressionNodes.size(); ++i) {
    TKDBExprNode* node = dropped.ParentExpressionNodes[i];
    if (std::find(kept.ParentExpressionNodes.begin(), kept.ParentExpressionNodes.end(), node) !=
        kept.ParentExpressionNodes.end())
      continue;
    kept.ParentExpressions.push_back(dropped.ParentExpressions[i]);
    kept.ParentExpressionNodes.push_back(node);
  }
}

}  // namespace

// Separates key conditions from expression conditions and compares each incoming key condition
// with the ones already kept for the same index, using MergeTwo. It returns false as soon as a
// pair contradicts. Otherwise Items becomes the merged key conditions grouped by index, followed
// by the expressions.
bool TKDBScanSearch::MergeKeyConditions() {
  using TItem = std::unique_ptr<TKDBScanSearchCondition>;
  std::vector<TItem> keyItems;
  std::vector<TItem> expressionItems;
  std::vector<int32_t> indexOrder;
  for (TItem& item : FConditions.Items) {
    if (item->Expression) {
      expressionItems.push_back(std::move(item));
      continue;
    }
    // Indexes are kept in the order they first appear, so the merged output follows the gathered
    // order.
    if (std::find(indexOrder.begin(), indexOrder.end(), item->IndexID) == indexOrder.end())
      indexOrder.push_back(item->IndexID);
    keyItems.push_back(std::move(item));
  }
  std::vector<TItem> merged;
  for (const int32_t indexID : indexOrder) {
    TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(indexID);
    // Only conditions of the current index are compared; they start at this position in merged.
    const size_t firstOfIndex = merged.size();
    for (TItem& item : keyItems) {
      // Slots already moved out on an earlier pass over another index are null.
      if (!item || item->IndexID != indexID) continue;
      TItem incoming = std::move(item);
      // The loop stops once incoming has been absorbed and is null.
      for (size_t m = firstOfIndex; m < merged.size() && incoming; ++m) {
        TKDBScanSearchCondition& existing = *merged[m];
        // Keys are compared over their common leading columns; a width of 0 counts as equal.
        const int32_t width = std::min(existing.KeyFieldCount, incoming->KeyFieldCount);
        const int comparison = width == 0 ? 0
                                          : index.CompareRecordBuffersByIndex(existing.KeyRecordBuffer,
                                                                              incoming->KeyRecordBuffer, width);
        switch (MergeTwo(existing, *incoming, comparison)) {
          case TMerge::NoRow: return false;
          case TMerge::KeepBoth: break;
          case TMerge::KeepFirst:
            TakeOverParents(existing, *incoming);
            incoming.reset();
            break;
          // The incoming condition takes the slot of the one it implies. After the move incoming
          // is null, so the loop ends.
          case TMerge::KeepSecond:
            TakeOverParents(*incoming, existing);
            merged[m] = std::move(incoming);
            break;
          case TMerge::Equality:
            // Opposite inclusive bounds on one key become an equality on the existing condition's
            // key.
            existing.Condition = scEqual;
            TakeOverParents(existing, *incoming);
            incoming.reset();
            break;
        }
      }
      // A condition that nothing absorbed is kept at the end of this index's group.
      if (incoming) merged.push_back(std::move(incoming));
    }
  }
  FConditions.Items = std::move(merged);
  // Expressions go after the key conditions, which keeps key conditions at the lowest numbers,
  // within ChoosePlan's KMaxChosenConditionNo limit.
  for (TItem& item : expressionItems) FConditions.Items.push_back(std::move(item));
  return true;
}

// ---- the plan ----------------------------------------------------------------------------------

namespace {

// A single-column index that is unique or primary, or whose column has an autoinc advanced type,
// is treated as giving at most one row for an equality.
bool IsUniqueOneColumnIndex(const TKDBIndexDef& index, const TKDBFieldDefs& fields) {
  if (index.ColumnCount() != 1) return false;
  if (index.FUnique || index.FPrimary) return true;
  const TKDBFieldDef* field = fields.GetFieldDefByName(index.Column(0).FFieldName);
  return field && IsAutoincAdvancedType(field->FAdvancedFieldType);
}

}  // namespace

// Estimates the cost of the search with no plan. Rows left are all rows when the walk starts from
// an end; otherwise they are all rows minus the approximate record number of the cursor's row. In
// index order the cost is one unit per row. In physical order it is pages, e.g. 10000 rows of 200
// bytes on 4000-byte pages give 500.
double TKDBScanSearch::ScanCostInCursorOrder(const TKDBScanSearchRequest& request) {
  TKDBDiskRecordManager& records = LTable->RecordManager();
  const auto rowCount = static_cast<double>(records.FRecordCount);
  const bool fromStart = request.Restart || (request.GoForward ? LCursor->FirstPosition : LCursor->LastPosition);
  const double done = fromStart ? 0 : static_cast<double>(records.GetApproximateRecNo(FSessionID, LCursor->RecordID));
  const double rowsLeft = std::max(0.0, rowCount - done);
  if (LCursor->IndexID != -1) return rowsLeft;
  const auto pageDataSize = static_cast<double>(LTable->PageDataSize());
  return rowsLeft * LTable->FieldDefs().GetDiskRecordBufferSize() / pageDataSize;
}

// Picks the key condition, or the pair on one index, to walk. An equality on a unique one-column
// index wins outright. A lone key condition on the cursor's own index is taken without any
// costing. Otherwise each candidate is costed in pages and must beat both the row count and a scan
// in cursor order. -1 in both numbers means a scan.
void TKDBScanSearch::ChoosePlan(const TKDBScanSearchRequest& request) {
  FScanConditionNo = FScanEndConditionNo = -1;
  std::vector<int32_t> keyConditions;
  // Only conditions up to KMaxChosenConditionNo can be chosen.
  for (int32_t i = 0; i < FConditions.Count() && i <= TKDBScanSearchConditionArray::KMaxChosenConditionNo; ++i)
    if (IsKeyCondition(i)) keyConditions.push_back(i);
  if (keyConditions.empty()) return;
  for (const int32_t no : keyConditions) {
    const TKDBScanSearchCondition& c = FConditions[no];
    const TKDBIndexDef& def = LTable->IndexManager().IndexDefByID(c.IndexID);
    // The first such equality in condition order is taken.
    if (c.Condition == scEqual && IsUniqueOneColumnIndex(def, LTable->FieldDefs())) {
      FScanConditionNo = no;
      return;
    }
  }
  if (keyConditions.size() == 1 && FConditions[keyConditions[0]].IndexID == LCursor->IndexID) {
    FScanConditionNo = keyConditions[0];
    return;
  }
  const auto rowCount = static_cast<double>(LTable->RecordManager().FRecordCount);
  const auto pageDataSize = static_cast<double>(LTable->PageDataSize());
  const double diskRecordSize = LTable->FieldDefs().GetDiskRecordBufferSize();
  // Rows must be read if a filter callback exists, or if any condition is neither derived from an
  // expression nor an empty expression.
  bool rowsStillTested = LCursor->FilterRecord != nullptr;
  for (int32_t i = 0; i < FConditions.Count(); ++i) {
    const TKDBScanSearchCondition& c = FConditions[i];
    if (!c.CreatedFromExpression && !(c.Expression && c.Expression->IsEmpty())) rowsStillTested = true;
  }
  // Each plan must cost less than the row count to be chosen.
  double bestCost = rowCount;
  for (size_t k = 0; k < keyConditions.size(); ++k) {
    const int32_t first = keyConditions[k];
    // Merged key conditions of one index are adjacent, so a pair is the current condition and the
    // next one on the same index. With three conditions on an index, the first two pair up and the
    // third is costed alone.
    const bool pair = k + 1 < keyConditions.size() && FConditions[keyConditions[k + 1]].IndexID == FConditions[first].IndexID;
    const int32_t second = pair ? keyConditions[k + 1] : -1;
    const int32_t indexID = FConditions[first].IndexID;
    TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(indexID);
    const TKDBIndexKeyCondition c1 = IndexCondition(first);
    // A single condition is passed as both ends of the range estimate.
    const TKDBIndexKeyCondition c2 = pair ? IndexCondition(second) : c1;
    const auto rows = static_cast<double>(
        index.GetApproxRangeRecordCount(FSessionID, c1, c2, LTable->RecordManager().FRecordCount));
    const double entrySize = index.KeyRef().FShortKeySize + index.KeyRef().FReferenceSize;
    // A walk on an index other than the cursor's must place each row in the cursor's order.
    const bool otherOrder = LCursor->IndexID != -1 && LCursor->IndexID != indexID;
    // Cost is pages of index entries, plus record pages if rows are read, plus entry pages again
    // for reordering. Example: 1000 rows, 20-byte entries, 200-byte records and 4000-byte pages
    // give 5 + 50, or 60 when reordering.
    double cost = rows * entrySize / pageDataSize;
    if (rowsStillTested || otherOrder) cost += rows * diskRecordSize / pageDataSize;
    if (otherOrder) cost += rows * entrySize / pageDataSize;
    if (cost < bestCost) {
      bestCost = cost;
      FScanConditionNo = first;
      FScanEndConditionNo = second;
    }
    // The second condition of a pair has been costed with the first, so it is skipped.
    if (pair) ++k;
  }
  // A cheaper scan in cursor order drops the plan; the zero page-size check keeps the comparison
  // from running in that case.
  if (FScanConditionNo != -1 && pageDataSize != 0 && ScanCostInCursorOrder(request) < bestCost)
    FScanConditionNo = FScanEndConditionNo = -1;
  // Of a pair, the start is the lower bound in the index's order; a walk backwards in the
  // index's own order swaps them (SearchIndexInOwnOrder).
  if (FScanEndConditionNo != -1 &&
      TKDBBTreeRecordIndex::CompareConditions(IndexCondition(FScanConditionNo), IndexCondition(FScanEndConditionNo)) > 0)
    std::swap(FScanConditionNo, FScanEndConditionNo);
}

// Packs a condition for the index API; the key is passed as a pointer into the condition's buffer,
// not as a copy.
TKDBIndexKeyCondition TKDBScanSearch::IndexCondition(int32_t conditionNo) const {
  const TKDBScanSearchCondition& c = FConditions[conditionNo];
  return {c.Condition, c.KeyRecordBuffer, c.KeyFieldCount, c.PartialCompare};
}

// Builds the readable plan text in FPlan, e.g. "index byName: key (Name) >= 'A' and key (Name) <
// 'M'".
void TKDBScanSearch::DescribePlan() {
  if (FNothingCanMatch) {
    FPlan = "no row can match: the key conditions exclude each other";
    return;
  }
  if (FScanConditionNo == -1) {
    FPlan = LCursor->IndexID == -1 ? "full scan in physical order"
                                   : "full scan in the order of index " +
                                         LTable->IndexManager().IndexDefByID(LCursor->IndexID).FName;
    return;
  }
  // Indexed by the condition's numeric value.
  static constexpr const char* KConditionNames[] = {"", "=", "<", ">", "<=", ">="};
  const TKDBIndexDef& def = LTable->IndexManager().IndexDefByID(FConditions[FScanConditionNo].IndexID);
  FPlan = "index " + def.FName + ":";
  for (const int32_t no : {FScanConditionNo, FScanEndConditionNo}) {
    if (no == -1) continue;
    const TKDBScanSearchCondition& c = FConditions[no];
    FPlan += " key";
    // Column names are the first KeyFieldCount columns of the index definition.
    for (int32_t column = 0; column < c.KeyFieldCount; ++column)
      FPlan += std::string(column ? ", " : " (") + def.Column(column).FFieldName;
    FPlan += std::string(c.KeyFieldCount ? ")" : "") + " " + KConditionNames[c.Condition];
    for (int32_t column = 0; column < c.KeyFieldCount; ++column) {
      TKDBVariant value;
      ::GetFieldValue(value, LTable->FieldDefs(), LTable->FieldDefs(),
                      LTable->FieldDefs().GetDefNumberByName(def.Column(column).FFieldName), true, c.KeyRecordBuffer);
      FPlan += std::string(column ? ", " : " ") + (value.IsNull() ? std::string("NULL") : "'" + value.AsAnsiString() + "'");
    }
    if (no == FScanConditionNo && FScanEndConditionNo != -1) FPlan += " and";
  }
  // Notes when rows are reported in an order other than the plan index's.
  if (LCursor->IndexID != FConditions[FScanConditionNo].IndexID)
    FPlan += LCursor->IndexID == -1 ? ", rows taken in physical order" : ", rows taken in the cursor's index order";
}

// ---- running -----------------------------------------------------------------------------------

bool TKDBScanSearch::Run(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  // A zeroed buffer one record wide, into which every walk reads rows.
  FRow.assign(static_cast<size_t>(LTable->RecordBufferSize()), 0);
  GatherConditions(request);
  // Merging must follow gathering, since it works on the gathered Items.
  FNothingCanMatch = !MergeKeyConditions();
  // The bitmap is rebuilt when all rows are to be marked or it is outdated: it is cleared, stamped
  // with the table state and made index-based only for a cursor on an index. A physical bitmap is
  // sized to the record number limit.
  if (request.Bitmap && (request.MarkAll || request.Bitmap->GetOutdated())) {
    request.Bitmap->Clear();
    request.Bitmap->FTableState = LTable->RecordManager().CurrentTableState();
    request.Bitmap->FIndexBased = LCursor->IndexID != -1;
    if (!request.Bitmap->FIndexBased)
      request.Bitmap->SetSize(static_cast<int32_t>(LTable->PhysicalRecNoLimit(FSessionID)));
  }
  // No walk is run; a mark-all request still activates its empty bitmap, since no row matches.
  if (FNothingCanMatch) {
    DescribePlan();
    if (request.MarkAll) request.Bitmap->FActive = true;
    return false;
  }
  // An active, current bitmap answers the search directly, but only when the request adds no
  // search expression or key condition of its own.
  if (request.Bitmap && request.Bitmap->FActive && !request.Bitmap->GetOutdated() && !request.MarkAll &&
      !request.SearchExpression && !request.KeyCondition) {
    FPlan = "record bitmap";
    return WalkBitmap(request, found);
  }
  ChoosePlan(request);
  // Derived conditions that the plan does not use are dropped before the plan is described and
  // run.
  FConditions.RemoveUnusedConditionsCreatedFromExpressions(FScanConditionNo, FScanEndConditionNo);
  DescribePlan();
  bool result = false;
  {
    // Held only for the duration of Execute.
    const TKDBExtractedConditions extracted(FConditions, FScanConditionNo, FScanEndConditionNo);
    result = Execute(request, found);
  }
  // FinishBitmap may still deactivate the bitmap or thin it out for distinct.
  if (request.MarkAll) request.Bitmap->FActive = true;
  FinishBitmap(request);
  return result;
}

// An index walk marks every row of its range that passes; with distinct applied, rows of one key
// follow one another in the cursor's index, and all but the first are hidden. A walk that only
// took rows beyond the current key has not marked the rows before it: its bitmap is no view.
void TKDBScanSearch::FinishBitmap(const TKDBScanSearchRequest& request) {
  TKDBRecordBitmap* bitmap = request.Bitmap;
  // Only an active bitmap on a cursor with distinct applied needs further work.
  if (!bitmap || !bitmap->FActive || !LCursor->IsDistinctApplied()) return;
  if (FBeyondDistinctKey) {
    bitmap->FActive = false;
    return;
  }
  // Keeps only the first row of each run of FDistinctFieldCount leading columns in the cursor's
  // index.
  LTable->IndexManager().OpenIndex(LCursor->IndexID)
      .ApplyDistinctToRecordBitmap(FSessionID, *bitmap, LCursor->FDistinctFieldCount);
}

// No plan scans in cursor order. A plan on the cursor's index walks it in its own order. A plan on
// another index walks that index and picks the nearest row, by record ID for a cursor in physical
// order or by position in the cursor's index otherwise.
bool TKDBScanSearch::Execute(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  // Computed once, before any walk, since the walks consult it for every row.
  FRowTestNeeded = RowTestNeeded();
  if (FScanConditionNo == -1) return SearchSequential(request, found);
  const int32_t planIndex = FConditions[FScanConditionNo].IndexID;
  if (planIndex == LCursor->IndexID) return SearchIndexInOwnOrder(request, found);
  if (LCursor->IndexID == -1) return SearchNearestByRecordID(request, found);
  return SearchNearestInCursorIndex(request, found);
}

// The comparison is row key against condition key, e.g. scLower with key 10 fails for a row key of
// 12. Any other condition kind passes.
bool TKDBScanSearch::KeyComparisonPasses(TKDBSearchCondition condition, int comparison) {
  switch (condition) {
    case scEqual: return comparison == 0;
    case scLower: return comparison < 0;
    case scGreater: return comparison > 0;
    case scLowerEqual: return comparison <= 0;
    case scGreaterEqual: return comparison >= 0;
    default: return true;
  }
}

// A row an index walk found: an entry whose row cannot be read is damage, never a row to leave
// out without a word.
bool TKDBScanSearch::RowTestNeeded() const {
  // Rows must be read when a filter callback exists or any condition other than the plan's start
  // and end remains, whether a key condition or a non-empty expression.
  if (LCursor->FilterRecord) return true;
  for (int32_t i = 0; i < FConditions.Count(); ++i) {
    if (i == FScanConditionNo || i == FScanEndConditionNo) continue;
    const TKDBScanSearchCondition& c = FConditions[i];
    if (!c.Expression || !c.Expression->IsEmpty()) return true;
  }
  return false;
}

bool TKDBScanSearch::IndexedRowPasses(TKDBPageItemID recordID) {
  // Reads the row by record ID into FRow; a missing row throws with its page number and item
  // number.
  if (!LTable->ReadRecordForKey(FSessionID, recordID, FRow.data()))
    throw EKDBException(KDBErrIndexEntryWithoutRow, {recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo)});
  return RowPasses(FRow.data(), recordID);
}

// Tests every condition except the plan's start and end, then the cursor's filter callback. Key
// conditions compare over the condition's own KeyFieldCount columns of its own index.
bool TKDBScanSearch::RowPasses(const uint8_t* row, TKDBPageItemID recordID) {
  for (int32_t i = 0; i < FConditions.Count(); ++i) {
    if (i == FScanConditionNo || i == FScanEndConditionNo) continue;
    TKDBScanSearchCondition& c = FConditions[i];
    if (c.Expression) {
      if (c.Expression->IsEmpty()) continue;
      // Each expression is pointed at this row's buffer before it is evaluated.
      c.Expression->AssignCursorBuffer(row, false);
      if (!c.Expression->GetResult()) return false;
      continue;
    }
    TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(c.IndexID);
    if (!KeyComparisonPasses(c.Condition, index.CompareRecordBuffersByIndex(row, c.KeyRecordBuffer, c.KeyFieldCount)))
      return false;
  }
  return !LCursor->FilterRecord || LCursor->FilterRecord(row, recordID);
}

// A physical bitmap is marked by record ID. An index-based one is marked by the row's position in
// the cursor's index; a row without a position is not marked.
void TKDBScanSearch::MarkRow(const TKDBScanSearchRequest& request, TKDBPageItemID recordID, const uint8_t* row) {
  TKDBRecordBitmap& bitmap = *request.Bitmap;
  if (!bitmap.FIndexBased) {
    bitmap.ShowRecord(recordID);
    return;
  }
  TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(LCursor->IndexID);
  TKDBKeyPath position;
  if (index.GetIndexPosition(FSessionID, recordID, row, position))
    bitmap.ShowRecord(index.GetMaxEntriesPerPage(), position);
}

bool TKDBScanSearch::StartsBeyondTheEnd(const TKDBScanSearchRequest& request) const {
  // Restarting and marking all start from an end, so they never start beyond it. Otherwise, moving
  // forward from after the last row or backward from before the first finds nothing.
  if (request.Restart || request.MarkAll) return false;
  return request.GoForward ? LCursor->LastPosition : LCursor->FirstPosition;
}

bool TKDBScanSearch::SearchSequential(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  if (StartsBeyondTheEnd(request)) return false;
  // Marking all always walks forward from the start.
  const bool goForward = request.MarkAll || request.GoForward;
  const bool fromEnd = request.Restart || request.MarkAll;
  TKDBNavigationInfo nav;
  nav.GetRecordMode = goForward ? grmNext : grmPrior;
  nav.IndexID = LCursor->IndexID;
  nav.RecordID = LCursor->RecordID;
  // Starting from an end places the walk before the first row when going forward and after the
  // last when going backward.
  nav.FirstPosition = fromEnd ? goForward : LCursor->FirstPosition;
  nav.LastPosition = fromEnd ? !goForward : LCursor->LastPosition;
  nav.RecordBuffer = FRow.data();
  // Continuing seeds FRow with the cursor's current row, but only when the buffers are the same
  // size.
  if (!fromEnd && LCursor->RecordBuffer.size() == FRow.size()) FRow = LCursor->RecordBuffer;
  // A local copy, so the walk does not move the cursor's own position cache.
  TKDBIndexPositionCache cache = LCursor->PositionCache;
  bool any = false;
  while (true) {
    if (nav.IndexID == -1) LTable->RecordManager().GetRecordBuffer(FSessionID, nav);
    else LTable->IndexManager().GetRecordBuffer(FSessionID, nav, cache);
    // The end of the walk, or a failed read, returns whether any row was marked.
    if (nav.GetRecordResult != grrOK) return any;
    if (!RowPasses(FRow.data(), nav.RecordID)) continue;
    if (!request.MarkAll) {
      found = nav.RecordID;
      return true;
    }
    any = true;
    // On an index walk with an index-based bitmap, the cache already holds the position, so no
    // lookup is needed.
    if (nav.IndexID != -1 && request.Bitmap->FIndexBased)
      request.Bitmap->ShowRecord(LTable->IndexManager().OpenIndex(nav.IndexID).GetMaxEntriesPerPage(), cache.Position);
    else
      MarkRow(request, nav.RecordID, FRow.data());
  }
}

bool TKDBScanSearch::SearchIndexInOwnOrder(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  if (StartsBeyondTheEnd(request)) return false;
  const bool goForward = request.MarkAll || request.GoForward;
  // The walk restarts from an end when asked to, when marking all, or when the cursor sits before
  // the first row in its direction.
  bool restart = request.Restart || request.MarkAll || (goForward ? LCursor->FirstPosition : LCursor->LastPosition);
  TKDBPageItemID recordID = LCursor->RecordID;
  std::vector<uint8_t> current(FRow.size());
  // Continuing needs the current row's key to resume from; an unreadable row ends the search with
  // no result.
  if (!restart && !LTable->ReadRecordForKey(FSessionID, recordID, current.data())) return false;
  TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(FConditions[FScanConditionNo].IndexID);
  // A pair is stored lower bound first, so a backward walk swaps start and end.
  const bool swap = FScanEndConditionNo != -1 && !goForward;
  const TKDBIndexKeyCondition start = IndexCondition(swap ? FScanEndConditionNo : FScanConditionNo);
  const TKDBIndexKeyCondition end = FScanEndConditionNo == -1 ? start : IndexCondition(swap ? FScanConditionNo : FScanEndConditionNo);
  TKDBIndexSearchInfo search;
  bool any = false;
  while (index.FindRecord(FSessionID, restart, search, recordID, current.data(),
                          FScanEndConditionNo == -1 ? nullptr : &end, &start, goForward)) {
    restart = false;
    if (!WalkedRowPasses(request, recordID)) continue;
    if (!request.MarkAll) {
      found = recordID;
      return true;
    }
    any = true;
    // Marks the row by the walk's own path in the index, which is also the cursor's index here.
    request.Bitmap->ShowRecord(index.GetMaxEntriesPerPage(), search.CurrentPath);
  }
  return any;
}

namespace {

// Whether a candidate lies beyond the start point (unless the search starts from an end) and
// nearer to it than the best so far, in the direction of the search.
template <typename TWithStart, typename TWithBest>
bool IsNearer(bool goForward, bool fromEnd, bool haveBest, TWithStart compareWithStart, TWithBest compareWithBest) {
  // Example going forward: a candidate must compare above the start and below the best so far.
  if (!fromEnd && (goForward ? compareWithStart() <= 0 : compareWithStart() >= 0)) return false;
  return !haveBest || (goForward ? compareWithBest() < 0 : compareWithBest() > 0);
}

}  // namespace

// Walks the whole plan range forward and keeps the passing row whose record ID is nearest beyond
// the cursor's row in the requested direction.
bool TKDBScanSearch::SearchNearestByRecordID(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  if (StartsBeyondTheEnd(request)) return false;
  const bool fromEnd = request.Restart || request.MarkAll ||
                       (request.GoForward ? LCursor->FirstPosition : LCursor->LastPosition);
  TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(FConditions[FScanConditionNo].IndexID);
  const TKDBIndexKeyCondition start = IndexCondition(FScanConditionNo);
  const TKDBIndexKeyCondition end = FScanEndConditionNo == -1 ? start : IndexCondition(FScanEndConditionNo);
  const TKDBScanSearchCondition& plan = FConditions[FScanConditionNo];
  // Entries of equal keys follow record-ID order only in an index of that one column.
  const bool singleEquality = plan.Condition == scEqual && plan.KeyFieldCount == 1 && !plan.PartialCompare &&
                              LTable->IndexManager().IndexDefByID(plan.IndexID).ColumnCount() == 1 && FScanEndConditionNo == -1 && !request.MarkAll &&
                              request.GoForward;
  // Only a physical bitmap can be filled here, since rows are marked by record ID.
  TKDBRecordBitmap* bitmap = request.Bitmap && !request.Bitmap->FIndexBased ? request.Bitmap : nullptr;
  TKDBIndexSearchInfo search;
  TKDBPageItemID recordID;
  bool haveBest = false;
  // A move forward from a row of the run of equal keys starts at that row's entry, not at the
  // run's start: walking the run again on every move would make a walk of the run quadratic.
  bool restart = !(singleEquality && !fromEnd && StartsAtCurrentRowOfRun(index, plan, recordID));
  // Only a walk of the whole range sees every matching row.
  bool visitedAll = restart;
  // The walk goes forward over the whole range: the nearest row is found by record ID.
  while (index.FindRecord(FSessionID, restart, search, recordID, FRow.data(),
                          FScanEndConditionNo == -1 ? nullptr : &end, &start, true)) {
    // Each later FindRecord call continues from the previous entry.
    restart = false;
    if (!WalkedRowPasses(request, recordID)) continue;
    if (bitmap) bitmap->ShowRecord(recordID);
    if (request.MarkAll) continue;
    const TKDBPageItemID candidate = recordID;
    // Both comparisons are by record ID against the cursor's row and against the best so far.
    auto withStart = [&] { return KDBCompareRecordID(candidate, LCursor->RecordID); };
    auto withBest = [&] { return KDBCompareRecordID(candidate, found); };
    if (IsNearer(request.GoForward, fromEnd, haveBest, withStart, withBest)) {
      found = candidate;
      haveBest = true;
      // In this case the first candidate beyond the start is the nearest, so the walk stops; the
      // bitmap then misses the rest of the range.
      if (singleEquality) {
        visitedAll = false;
        break;
      }
    }
  }
  // Every walk of the range sees every matching row: the bits set on the way are the whole view.
  if (bitmap && visitedAll && !request.MarkAll) bitmap->FActive = true;
  // For marking all, the result is whether the bitmap holds any row.
  return haveBest || (request.MarkAll && bitmap && bitmap->GetRecordCount() > 0);
}

// Succeeds only if the cursor's row can be read and its key equals the plan's equality key; then
// recordID is set to that row so FindRecord resumes there. FRow is overwritten either way.
bool TKDBScanSearch::StartsAtCurrentRowOfRun(TKDBBTreeRecordIndex& index, const TKDBScanSearchCondition& plan,
                                             TKDBPageItemID& recordID) {
  if (!LTable->ReadRecordForKey(FSessionID, LCursor->RecordID, FRow.data())) return false;
  if (index.CompareRecordBuffersByIndex(FRow.data(), plan.KeyRecordBuffer, plan.KeyFieldCount) != 0) return false;
  recordID = LCursor->RecordID;
  return true;
}

// Reads the cursor's row into a scratch buffer and finds its position in the cursor's index; false
// if either step fails.
bool TKDBScanSearch::CurrentPositionInCursorIndex(TKDBKeyPath& position) {
  TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(LCursor->IndexID);
  std::vector<uint8_t> current(FRow.size());
  return LTable->ReadRecordForKey(FSessionID, LCursor->RecordID, current.data()) &&
         index.GetIndexPosition(FSessionID, LCursor->RecordID, current.data(), position);
}

// Walks the plan range on another index, places each passing row in the cursor's index and keeps
// the position nearest beyond the cursor's row. Failing to place the cursor's row, or any passing
// row, throws.
bool TKDBScanSearch::SearchNearestInCursorIndex(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  if (StartsBeyondTheEnd(request)) return false;
  const bool fromEnd = request.Restart || request.MarkAll ||
                       (request.GoForward ? LCursor->FirstPosition : LCursor->LastPosition);
  TKDBBTreeRecordIndex& cursorIndex = LTable->IndexManager().OpenIndex(LCursor->IndexID);
  TKDBRecordBitmap* bitmap = request.Bitmap && request.Bitmap->FIndexBased ? request.Bitmap : nullptr;
  TKDBKeyPath startPosition;
  if (!fromEnd && !CurrentPositionInCursorIndex(startPosition))
    throw EKDBException(KDBErrCannotPositionRecordInIndex, {LCursor->IndexID, LCursor->RecordID.PageNo,
                        LCursor->RecordID.PageItemNo});
  TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(FConditions[FScanConditionNo].IndexID);
  const TKDBIndexKeyCondition start = IndexCondition(FScanConditionNo);
  const TKDBIndexKeyCondition end = FScanEndConditionNo == -1 ? start : IndexCondition(FScanEndConditionNo);
  TKDBIndexSearchInfo search;
  TKDBPageItemID recordID;
  TKDBKeyPath best;
  bool haveBest = false;
  // The whole range is always walked from its start.
  bool restart = true;
  while (index.FindRecord(FSessionID, restart, search, recordID, FRow.data(),
                          FScanEndConditionNo == -1 ? nullptr : &end, &start, true)) {
    restart = false;
    // Always reads the row, since its key is needed to place it in the cursor's index.
    if (!IndexedRowPasses(recordID)) continue;
    TKDBKeyPath position;
    if (!cursorIndex.GetIndexPosition(FSessionID, recordID, FRow.data(), position))
      throw EKDBException(KDBErrCannotPositionRecordInIndex, {LCursor->IndexID, recordID.PageNo, recordID.PageItemNo});
    if (bitmap) bitmap->ShowRecord(cursorIndex.GetMaxEntriesPerPage(), position);
    if (request.MarkAll) continue;
    auto withStart = [&] { return position.Compare(startPosition); };
    auto withBest = [&] { return position.Compare(best); };
    if (IsNearer(request.GoForward, fromEnd, haveBest, withStart, withBest)) {
      best = position;
      found = recordID;
      haveBest = true;
    }
  }
  // The whole range was walked, so the marks form the complete view.
  if (bitmap && !request.MarkAll) bitmap->FActive = true;
  return haveBest || (request.MarkAll && bitmap && bitmap->GetRecordCount() > 0);
}

// Answers from the bitmap alone: a physical bitmap is searched by record ID, while an index-based
// one is searched by position in the cursor's index, and the position found is turned back into a
// record ID.
bool TKDBScanSearch::WalkBitmap(const TKDBScanSearchRequest& request, TKDBPageItemID& found) {
  if (StartsBeyondTheEnd(request)) return false;
  TKDBRecordBitmap& bitmap = *request.Bitmap;
  const bool restart = request.Restart || (request.GoForward ? LCursor->FirstPosition : LCursor->LastPosition);
  if (!bitmap.FIndexBased) return bitmap.FindRecord(restart, request.GoForward, LCursor->RecordID, found);
  TKDBBTreeRecordIndex& index = LTable->IndexManager().OpenIndex(LCursor->IndexID);
  TKDBKeyPath current;
  // Continuing needs the cursor's position; if it cannot be found, the search throws.
  if (!restart && !CurrentPositionInCursorIndex(current))
    throw EKDBException(KDBErrCannotPositionRecordInIndex, {LCursor->IndexID, LCursor->RecordID.PageNo,
                        LCursor->RecordID.PageItemNo});
  TKDBKeyPath position;
  if (!bitmap.FindRecord(restart, request.GoForward, index.GetMaxEntriesPerPage(), current, position)) return false;
  found = index.GetRecordIDByIndexPosition(FSessionID, position);
  return true;
}
