#pragma once
// The BLOB pages of a table that share their space between small values, with the bytes used on
// each: where a new small value fits.

#include "engine/btree/KDBBTreePageIndex.h"

class TKDBBTreeBlobPageIndex : public TKDBBTreePageIndex {
 public:
  // PageDataSize: the data area of one page of the file.
  TKDBBTreeBlobPageIndex(TKDBPageManager& pageManager, int32_t pageDataSize)
      : TKDBBTreePageIndex(pageManager), FPageDataSize(pageDataSize) {}

  // Room while the bytes used stay below the data area less its 2-byte count.
  bool HasRoom(int32_t value, int32_t size) const override { return value + size < FPageDataSize - 2; }

  // A listed page with room for BlobSize more bytes; false when the pages looked at are full.
  bool FindPageForNewBlob(int32_t sessionID, int32_t blobSize, int32_t& pageNo);
  // BlobSize more bytes used on the page (20106 without room).
  void AddBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo);
  // BlobSize bytes fewer used on the page; a page left empty leaves the list (20111 for a page
  // not listed).
  void DeleteBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo);
  // The bytes used on the page; -1 for a page not listed.
  int32_t GetBlobPageAllocatedSpace(int32_t sessionID, int32_t pageNo);

 private:
  int32_t FPageDataSize;
};
