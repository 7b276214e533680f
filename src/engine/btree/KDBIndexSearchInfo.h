#pragma once
// The state one search by key conditions carries from one step to the next.

#include "engine/btree/KDBKeyPath.h"

struct TKDBIndexSearchInfo {
  bool GoForward = true;  // the direction of the first row found
  bool Started = false;   // a row has been found; the paths below hold
  TKDBKeyPath CurrentPath;
  // The last entry the search may answer (going forward; the first going backward).
  TKDBKeyPath EndPath;
  bool HasEndPath = false;
};
