#pragma once
// How rows are addressed by a move: the navigation record a cursor hands to the row store or an
// index, and what comes back in it. Record IDs are ordered by page, then by slot: the table's
// physical order.

#include <cstdint>

#include "engine/disk/KDBPageItemID.h"

enum TKDBGetRecordMode : uint8_t { grmCurrent = 0, grmNext = 1, grmPrior = 2 };
enum TKDBGetRecordResult : uint8_t { grrOK = 0, grrBOF = 1, grrEOF = 2, grrError = 3 };

// One move: what to fetch from where, and what came of it.
struct TKDBNavigationInfo {
  TKDBGetRecordMode GetRecordMode = grmCurrent;
  int32_t IndexID = -1;            // the index whose order is followed; -1 = physical order
  TKDBPageItemID RecordID;         // in: the position to move from; out: the row found
  uint8_t* RecordBuffer = nullptr;  // the memory image that receives the row
  bool FirstPosition = false;      // before the first row; cleared when a row is found
  bool LastPosition = false;       // after the last row; cleared when a row is found
  TKDBGetRecordResult GetRecordResult = grrOK;
};

// Record IDs in physical order: by page, then by slot.
inline int KDBCompareRecordID(TKDBPageItemID a, TKDBPageItemID b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.PageItemNo != b.PageItemNo) return a.PageItemNo < b.PageItemNo ? -1 : 1;
  return 0;
}
