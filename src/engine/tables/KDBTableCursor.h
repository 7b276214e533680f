#pragma once
// What a table needs of a cursor working with it: the session it works for, how it opened the
// table, and where it stands. Cursors derive from it; the table reads and moves these fields.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/btree/KDBBTreeRecordIndex.h"

class TKDBRecordBitmap;

class TKDBTableCursor {
 public:
  virtual ~TKDBTableCursor() = default;
  // Whether a row passes the cursor's range and filters: a row the cursor inserts or changes
  // while its record bitmap is in use gets its bit from this.
  virtual bool IsRecordInView(const uint8_t*) { return true; }

  std::string TableName;
  int32_t SessionID = 0;
  bool Exclusive = false;
  bool InTransaction = false;  // the session commits the changes itself
  bool InBatchUpdate = false;  // changes are committed by the caller when the batch ends
  bool Temporary = false;
  bool Repairing = false;  // opening checks the table's counts and rebuilds what disagrees

  // The order followed (an index's object ID, -1 for physical order) and the position in it.
  int32_t IndexID = -1;
  TKDBPageItemID RecordID;
  bool FirstPosition = true;
  bool LastPosition = false;
  TKDBIndexPositionCache PositionCache;
  // The current row's memory image (the new row while editing).
  std::vector<uint8_t> RecordBuffer;
  // The cursor's view of the rows when it keeps one; nil otherwise.
  TKDBRecordBitmap* RecordBitmap = nullptr;
};
