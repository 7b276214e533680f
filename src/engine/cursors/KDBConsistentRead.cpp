#include "engine/cursors/KDBConsistentRead.h"

#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBException.h"

namespace {
// As long as a single read waits for a writer's commit.
constexpr int32_t KHoldLockDelayMs = 40;
constexpr int32_t KHoldLockTries = 2250;
}  // namespace

TKDBConsistentRead::TKDBConsistentRead(TKDBLocalCursor& cursor) : FCursor(cursor) {
  if (!FCursor.LockTable(ltS, KHoldLockTries, KHoldLockDelayMs))
    throw EKDBException(KDBErrTableLockedForConsistentRead, {FCursor.TableName});
}

TKDBConsistentRead::~TKDBConsistentRead() {
  try {
    FCursor.UnlockTable(ltS, true);
  } catch (...) {
    // The lock goes with the session at the latest; a destructor must not raise.
  }
}
