#pragma once
// A BLOB page shared by several small values.
//
// Data area: the item count (uint16) at offset 0, then the items packed one after another from
// offset 2 in the order they were added. An item is its 22-byte header followed by its S stored
// bytes; the header, little-endian:
//   0   2  item number        int16 (never -1: that marks a large BLOB in a locator)
//   2   4  NumBlocks          int32, blocks of the BLOB stream
//   6   8  S                  int64, stored bytes that follow
//   14  8  UncompressedSize   int64
// The same header opens the first page of a large BLOB (there its item number means nothing).

#include <cstdint>

#include "engine/disk/KDBPage.h"
#include "engine/disk/KDBPageItemID.h"
#include "engine/tables/KDBDiskBLOBCache.h"

inline constexpr int32_t KDBBlobHeaderSize = 22;

// The stored header of a BLOB value.
struct TKDBBlobHeader {
  int16_t ItemNo = 0;
  int32_t NumBlocks = 0;
  int64_t StoredSize = 0;
  int64_t UncompressedSize = 0;

  static TKDBBlobHeader Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

class TKDBSmallBlobPage : public TKDBPageController {
 public:
  using TKDBPageController::TKDBPageController;

  int32_t BlobCount() const;
  // Appends the value as a new item and answers its locator. 20290 when the page cannot take it
  // (SizeInBlobPageIndex, the bytes the page index records for the page, goes into the message).
  TKDBPageItemID AddBlob(const TKDBDiskBLOBCache& cache, int32_t sizeInBlobPageIndex);
  // Removes the item (later items move down, keeping their numbers) and answers its size with
  // its header (20171 for an item not on the page).
  int32_t DeleteBlob(TKDBPageItemID locator);
  // Fills the cache from the item, not modified; false (the cache untouched) for an item not on
  // the page.
  bool ReadBlob(TKDBDiskBLOBCache& cache, TKDBPageItemID locator) const;

 private:
  // The data offset of the item with the number; -1 when none. EndOffset gets the offset after
  // the last item.
  int32_t FindItem(int16_t itemNo, int32_t& endOffset) const;
  int16_t NewItemNo() const;
  static int16_t ItemNoOf(TKDBPageItemID locator);
};
