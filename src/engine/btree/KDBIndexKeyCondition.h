#pragma once
// A condition on the keys of a table index, as a search hands it to the index.

#include <cstdint>

#include "engine/btree/KDBBTreePage.h"

struct TKDBIndexKeyCondition {
  // How an entry's key must compare with the condition's key over KeyFieldCount leading
  // columns, in the index's own order (on a descending column "lower" is a greater value).
  TKDBSearchCondition Condition = scNone;
  // A memory row image of the table's layout whose key columns hold the key.
  const uint8_t* KeyRecordBuffer = nullptr;
  int32_t KeyFieldCount = 0;
  // Text key columns compare only as many characters as the key's value has: keys are found by
  // prefix.
  bool PartialCompare = false;
};
