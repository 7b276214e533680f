#pragma once
// The types of table locks and which of them may be held by different sessions at once.

#include <cstdint>

enum TKDBLockType : uint8_t {
  ltIS = 0,    // the table is open in a cursor
  ltS = 1,     // a read is in progress
  ltSIRW = 2,  // a row is being edited outside a transaction
  ltXIRW = 3,  // a row is being edited or posted inside a transaction
  ltRW = 4,    // a row is being written
  ltU = 5,     // a record lock
  ltX = 6,     // exclusive use of the table
};
inline constexpr int KDBLockTypeCount = 7;

// Whether a session may be granted requested while another session holds held.
bool KDBLockTypesCompatible(TKDBLockType held, TKDBLockType requested);
