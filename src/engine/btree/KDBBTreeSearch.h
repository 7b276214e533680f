#pragma once
// Binary search inside one B-tree page.

#include <cstdint>

#include "engine/btree/KDBBTreePage.h"

enum TKDBSearchOutcome : uint8_t {
  soEmpty,     // no entries to search
  soFound,     // an entry compares equal
  soNotFound,  // none does; Position is where the probe would be inserted
};

struct TKDBSearchResult {
  TKDBSearchOutcome Outcome = soEmpty;
  int32_t Position = 0;
};

// Searches entries Start .. count - 1 for (Key, Reference) by the controller's entry comparison
// (any equal entry is found).
TKDBSearchResult KDBSearchPage(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                               const uint8_t* reference, int32_t start);

// The entries Start .. count - 1 whose key equals Key, compared without reference: [First,
// End). When none does, First = End = the position where Key would be inserted.
struct TKDBEqualRange {
  int32_t First = 0;
  int32_t End = 0;
  bool Found() const { return First < End; }
  // The last equal entry, or the insertion position when none is equal.
  int32_t Last() const { return Found() ? End - 1 : End; }
};
TKDBEqualRange KDBEqualRange(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, int32_t start);
