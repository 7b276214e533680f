#include "engine/cursors/KDBConsistentRead.h"

#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBException.h"

TKDBConsistentRead::TKDBConsistentRead(TKDBLocalCursor& cursor) : FCursor(cursor) {
  if (!FCursor.BeginConsistentRead())
    throw EKDBException(KDBErrTableLockedForConsistentRead, {FCursor.TableName});
}

TKDBConsistentRead::~TKDBConsistentRead() {
  try {
    FCursor.EndConsistentRead();
  } catch (...) {
    // The lock goes with the session at the latest; a destructor must not raise.
  }
}
