#pragma once
// The row store of one table: the operations every store offers.

#include <cstdint>
#include <vector>

#include "engine/btree/KDBNavigationInfo.h"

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

  // Reads every row, in physical order, into a buffer of FRecordBufferSize bytes and hands it
  // to the action.
  template <typename TAction>
  void ForEachRecord(int32_t sessionID, TAction action) {
    std::vector<uint8_t> row(static_cast<size_t>(FRecordBufferSize));
    TKDBNavigationInfo nav;
    nav.GetRecordMode = grmNext;
    nav.RecordBuffer = row.data();
    nav.FirstPosition = true;
    for (GetRecordBuffer(sessionID, nav); nav.GetRecordResult == grrOK; GetRecordBuffer(sessionID, nav))
      action(row.data(), nav.RecordID);
  }

  int64_t FRecordCount = 0;
  // Advanced with every row added, changed or removed, 0 when emptied: cached views of the
  // table remember the state they were built at.
  int32_t FTableState = 0;
  int32_t FRecordBufferSize = 0;
};
