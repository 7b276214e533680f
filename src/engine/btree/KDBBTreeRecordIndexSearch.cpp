// Searches of a record index by key conditions, and the estimates a search plan is chosen by.

#include <algorithm>
#include <cmath>

#include "engine/base/KDBException.h"
#include "engine/btree/KDBBTreeRecordIndex.h"

namespace {

// Whether Position lies before Reference in the direction of a walk.
bool LiesBefore(const TKDBKeyPath& position, const TKDBKeyPath& reference, bool goForward) {
  const int order = TKDBBTreeRecordIndex::CompareRecordPositionsInIndex(position, reference);
  // A backward walk reads the index order reversed.
  return goForward ? order < 0 : order > 0;
}

}  // namespace

// Builds the key from the condition's row image into the member buffer FKey and sets the field
// count and prefix comparing for this call only. With first false, the tree yields the last entry
// that meets the condition instead of the first.
bool TKDBBTreeRecordIndex::FindByKeyCondition(int32_t sessionID, bool first, const TKDBIndexKeyCondition& condition,
                                              int32_t compareFieldCount, bool partialCompare, TKDBKeyPath& position) {
  TKDBCompareSettingsScope scope(FKeyRef);
  FKeyRef.MakeShortKeyFromRecordBuffer(condition.KeyRecordBuffer, FKey.data());
  FKeyRef.FCompareFieldCount = compareFieldCount;
  FKeyRef.SetPartialCompare(condition.KeyRecordBuffer, partialCompare);
  return FTree.FindByCondition(sessionID, first, condition.Condition, FKey.data(), position);
}

TKDBPageItemID TKDBBTreeRecordIndex::RecordIDAt(int32_t sessionID, const TKDBKeyPath& position) const {
  uint8_t reference[KDBRecordReferenceSize];
  // With a null key buffer only the reference is read.
  FTree.ReadEntry(sessionID, position, nullptr, reference);
  return KDBReferenceToRecordID(reference);
}

// Sets where a search begins: landsOnPosition true means the caller returns the entry at position
// itself, and false means it steps past it first. For example, with a start of at least 100 going
// forward, a cursor on 20 lies before the start, so 100 comes next; a cursor on 105 becomes the
// position and the walk goes on at 106.
bool TKDBBTreeRecordIndex::PositionSearch(int32_t sessionID, bool restart, TKDBPageItemID recordID,
                                          const uint8_t* recordBuffer, const TKDBIndexKeyCondition* startCondition,
                                          bool goForward, TKDBKeyPath& position, bool& landsOnPosition) {
  landsOnPosition = restart;
  if (!startCondition) {
    if (!restart) return GetIndexPosition(sessionID, recordID, recordBuffer, position);
    return goForward ? FTree.GetFirstPosition(sessionID, position) : FTree.GetLastPosition(sessionID, position);
  }
  const TKDBIndexKeyCondition& start = *startCondition;
  if (!FindByKeyCondition(sessionID, goForward, start, start.KeyFieldCount, start.PartialCompare, position))
    return false;
  if (restart) return true;
  TKDBKeyPath current;
  // A cursor row that the index does not hold ends the search here.
  if (!GetIndexPosition(sessionID, recordID, recordBuffer, current)) return false;
  if (LiesBefore(current, position, goForward)) {
    landsOnPosition = true;
  } else {
    position = current;
  }
  return true;
}

// Returns one row per call. The first call places the current path and, when there is a start
// condition, the end path; each later call steps one entry and stops once the entry lies past the
// end path.
bool TKDBBTreeRecordIndex::FindRecord(int32_t sessionID, bool restart, TKDBIndexSearchInfo& searchInfo,
                                      TKDBPageItemID& recordID, const uint8_t* recordBuffer,
                                      const TKDBIndexKeyCondition* endCondition,
                                      const TKDBIndexKeyCondition* startCondition, bool goForward) {
  TKDBIndexSearchInfo& search = searchInfo;
  CheckRoot(KDBErrFindRecordWithoutRoot);
  if (search.Started && restart) throw EKDBException(KDBErrSearchRestartedAfterStart);
  // The end path holds for one direction only.
  if (search.Started && search.GoForward != goForward) throw EKDBException(KDBErrSearchDirectionChanged);
  bool landsOnPosition = false;
  if (!search.Started) {
    if (!PositionSearch(sessionID, restart, recordID, recordBuffer, startCondition, goForward, search.CurrentPath,
                        landsOnPosition))
      return false;
    // An end condition without a start condition sets no end, so the walk runs to the edge of the
    // index.
    search.HasEndPath = startCondition != nullptr;
    if (startCondition) {
      // The end comes from the end condition, or from the start condition's own range; the
      // start condition says whether texts compare by prefix.
      const TKDBIndexKeyCondition& end = endCondition ? *endCondition : *startCondition;
      // Searched in the opposite direction, this gives the last entry in walk direction that meets
      // the end.
      if (!FindByKeyCondition(sessionID, !goForward, end, end.KeyFieldCount, startCondition->PartialCompare,
                              search.EndPath))
        return false;
    }
  }
  TKDBKeyPath& current = search.CurrentPath;
  if (!landsOnPosition && !(goForward ? FTree.Next(sessionID, current, KDBErrFindRecordNoSibling)
                                      : FTree.Prior(sessionID, current, KDBErrFindRecordNoSibling)))
    return false;
  // Equal positions pass, so the end entry itself is returned.
  if (search.HasEndPath && LiesBefore(search.EndPath, current, goForward)) return false;
  recordID = RecordIDAt(sessionID, current);
  // These are set only once a row is found, so a first call that returns false leaves the search
  // unstarted and free to restart.
  search.GoForward = goForward;
  search.Started = true;
  return true;
}

// The order follows from the side the first condition bounds alone.
int TKDBBTreeRecordIndex::CompareConditions(const TKDBIndexKeyCondition& condition1,
                                            const TKDBIndexKeyCondition& /*condition2*/) {
  // The second condition is ignored, so two equality conditions give 0 and the caller then takes
  // the second as the lower bound.
  switch (condition1.Condition) {
    case scGreater:
    case scGreaterEqual:
      return -1;
    case scLower:
    case scLowerEqual:
      return 1;
    default:
      return 0;
  }
}

// Finds the first entry meeting the lower bound and the last entry meeting the upper bound, then
// scales the difference of their approximate positions by totalCount. Either bound finding nothing
// gives 0, and crossing bounds give a negative share that the clamp turns into 0.
int64_t TKDBBTreeRecordIndex::GetApproxRangeRecordCount(int32_t sessionID, const TKDBIndexKeyCondition& condition1,
                                                        const TKDBIndexKeyCondition& condition2, int64_t totalCount) {
  CheckRoot(KDBErrRangeCountWithoutRoot);
  const bool firstIsLower = CompareConditions(condition1, condition2) < 0;
  const TKDBIndexKeyCondition& lower = firstIsLower ? condition1 : condition2;
  const TKDBIndexKeyCondition& upper = firstIsLower ? condition2 : condition1;
  // Both bounds compare as many columns as the lower one sets.
  const int32_t fieldCount = lower.KeyFieldCount;
  TKDBKeyPath from;
  TKDBKeyPath to;
  if (!FindByKeyCondition(sessionID, true, lower, fieldCount, lower.PartialCompare, from) ||
      !FindByKeyCondition(sessionID, false, upper, fieldCount, upper.PartialCompare, to))
    return 0;
  const double share = to.GetApproxRecNoInPercents() - from.GetApproxRecNoInPercents();
  // nearbyint rounds in the default mode: halves to the even neighbour.
  const auto estimate = static_cast<int64_t>(std::nearbyint(share * static_cast<double>(totalCount)));
  // The upper limit is raised to 0 for a negative totalCount, because std::clamp needs its upper
  // limit at or above its lower one.
  return std::clamp<int64_t>(estimate, 0, std::max<int64_t>(totalCount, 0));
}

// Builds full keys of both rows into the member buffers FFullKey1 and FFullKey2 and compares their
// first indexFieldCount columns in the index's order. A count of 0 compares nothing and gives 0.
int TKDBBTreeRecordIndex::CompareRecordBuffersByIndex(const uint8_t* recordBuffer1, const uint8_t* recordBuffer2,
                                                      int32_t indexFieldCount) {
  TKDBCompareSettingsScope scope(FKeyRef);
  FKeyRef.FCompareFieldCount = indexFieldCount;
  FKeyRef.MakeFullKeyFromRecordBuffer(recordBuffer1, FFullKey1.data());
  FKeyRef.MakeFullKeyFromRecordBuffer(recordBuffer2, FFullKey2.data());
  return FKeyRef.CompareFullKeys(FFullKey1.data(), FFullKey2.data());
}
