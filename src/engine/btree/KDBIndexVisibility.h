#pragma once
// Which entries of an index a walk over it may treat as visible: the upper layers keep that in
// their record bitmaps, either by the row or by the entry's position in the index.

#include <cstdint>

#include "engine/btree/KDBKeyPath.h"
#include "engine/disk/KDBPageItemID.h"

// An entry as the walk stands on it.
struct TKDBIndexEntryLocation {
  const TKDBKeyPath& Position;
  int32_t MaxEntriesPerPage;  // of the index: reads the position as a number
  TKDBPageItemID RecordID;    // the row the entry points at
};

class TKDBIndexVisibility {
 public:
  virtual ~TKDBIndexVisibility() = default;
  virtual bool IsEntryVisible(const TKDBIndexEntryLocation& entry) const = 0;
  virtual void HideEntry(const TKDBIndexEntryLocation& entry) = 0;
};
