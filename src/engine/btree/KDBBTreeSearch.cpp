/*
 * Binary searches the entries of one B-tree page through its controller's CompareEntry, which
 * compares the probe with one entry. KDBSearchPage stops at any equal entry or reports the
 * insertion point. KDBEqualRange compares keys alone and uses two partition searches to bound the
 * whole run of equal keys.
 */
#include "engine/btree/KDBBTreeSearch.h"

#include "engine/btree/KDBBTreePageController.h"

namespace {

// The first position in [low, high) where Below(position) turns false; Below must be true on a
// prefix of the range.
template <typename TBelow>
int32_t PartitionPoint(int32_t low, int32_t high, TBelow below) {
  // Each step halves [low, high) while keeping every position below low true and every position
  // from high on false.
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (below(middle)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

TKDBSearchResult KDBSearchPage(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key,
                               const uint8_t* reference, int32_t start) {
  const int32_t count = page.EntryCount();
  // An empty page returns before high is set to -1 and before the controller is fetched.
  if (count == 0) return {soEmpty, 0};
  TKDBBTreePageController& controller = page.Controller();
  int32_t low = start;
  int32_t high = count - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int result = controller.CompareEntry(page, sessionID, middle, key, reference);
    if (result == 0) return {soFound, middle};
    // A positive result means the probe sorts after the middle entry, so the search continues to
    // its right.
    if (result > 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // Low ends one past the last entry the probe sorts after, which is where it would be inserted.
  return {soNotFound, low};
}

TKDBEqualRange KDBEqualRange(TKDBBTreePage& page, int32_t sessionID, const uint8_t* key, int32_t start) {
  TKDBBTreePageController& controller = page.Controller();
  const int32_t count = page.EntryCount();
  const auto compare = [&](int32_t position) {
    return controller.CompareEntry(page, sessionID, position, key, nullptr);
  };
  // For entry keys 1, 2, 2, 3 and key 2, First is 1 (the first entry the key does not exceed) and
  // End is 3 (the first entry above the key).
  const int32_t first = PartitionPoint(start, count, [&](int32_t position) { return compare(position) > 0; });
  const int32_t end = PartitionPoint(first, count, [&](int32_t position) { return compare(position) >= 0; });
  return {first, end};
}
