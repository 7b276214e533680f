#pragma once
// A read of one committed state of a table. In a multi-user database every read of a cursor takes
// the table's shared lock for itself alone, so a commit of another process may land between two
// rows of a walk, and the walk shows part of that transaction. Held around the walk, the shared
// lock keeps commits to the table out until the walk is done: its rows are those of one state.
// Writers of the table wait meanwhile (their commit's lock waits as long as it waits for any
// reader). The reads of the walk take neither the lock nor a fresh look at the file again: the
// state they read cannot change under them. Single-user and exclusive databases need no lock.

#include "engine/cursors/KDBLocalCursor.h"

class TKDBConsistentRead {
 public:
  // 20243 when the table stays locked by a writer for longer than a read waits.
  explicit TKDBConsistentRead(TKDBLocalCursor& cursor);
  ~TKDBConsistentRead();
  TKDBConsistentRead(const TKDBConsistentRead&) = delete;
  TKDBConsistentRead& operator=(const TKDBConsistentRead&) = delete;

 private:
  TKDBLocalCursor& FCursor;
};
