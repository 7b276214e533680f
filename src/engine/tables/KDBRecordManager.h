#pragma once
// The row store of one table, as the table data and the indexes address it: record IDs, the
// navigation record of a move, and the operations every store offers.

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

class TKDBBaseRecordManager {
 public:
  virtual ~TKDBBaseRecordManager() = default;

  // Removes every row; the row count and the table state become 0.
  virtual void Empty(int32_t sessionID) = 0;
  // Stores a new row from a memory image and answers its record ID; false when it cannot.
  virtual bool AddRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID& recordID) = 0;
  virtual bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID) = 0;
  virtual bool DeleteRecord(int32_t sessionID, TKDBPageItemID recordID) = 0;
  // A move in physical order (see TKDBNavigationInfo).
  virtual void GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo) = 0;
  virtual int CompareRecordID(TKDBPageItemID a, TKDBPageItemID b) const { return KDBCompareRecordID(a, b); }
  // A rough position of the row, for cost estimates only.
  virtual int64_t GetApproximateRecNo(int32_t sessionID, TKDBPageItemID recordID) = 0;

  int64_t FRecordCount = 0;
  // Advanced with every row added, changed or removed, 0 when emptied: cached views of the
  // table remember the state they were built at.
  int32_t FTableState = 0;
  int32_t FRecordBufferSize = 0;
};
