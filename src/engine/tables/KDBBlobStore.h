#pragma once
// The stored BLOB values of one table on BLOB pages (type 11).
//
// A value of S stored bytes is small when S + 24 < D (D = page data size): it becomes an item
// of a shared page (KDBSmallBlobPage.h) found through the table's BLOB page index, and its
// locator is (page, item number). A larger value fills pages of its own and its locator is
// (first page, -1). Large value, first page:
//   0   22  the value header (its item number means nothing)
//   22  10  page list descriptor: list page (int32), offset in that page (uint16), data pages
//           (int32)
//   32      the value's first bytes, to the end of the data area
// Further data pages hold the following bytes from offset 0; they are not linked. The page list
// (the int32 numbers of all data pages, the first included, in order) follows the value's last
// byte in the last data page, or starts a new page when that page is exactly full, and goes on
// over new pages linked through the page header's NextPageNo as one run of bytes: a number may
// begin at the end of one page and end on the next. Large values are not recorded in
// the BLOB page index. Every BLOB page carries the table's ID as its owner.

#include <cstdint>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/btree/KDBBTreeBlobPageIndex.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/disk/KDBPageItemID.h"
#include "engine/disk/KDBPageManager.h"
#include "engine/tables/KDBDiskBLOBCache.h"

class TKDBBlobStore {
 public:
  TKDBBlobStore(TKDBPageManager& pageManager, TKDBBTreeBlobPageIndex& blobPageIndex, int32_t tableID)
      : LPageManager(&pageManager), LBlobPageIndex(&blobPageIndex), FTableID(tableID) {}

  bool IsSmallBlob(int64_t storedSize) const { return storedSize + 24 < LPageManager->GetPageDataSize(); }

  // Stores the cache's bytes and answers the value's locator.
  TKDBPageItemID StoreBlob(int32_t sessionID, const TKDBDiskBLOBCache& cache);
  // Fills the cache (not modified) with the value the locator names; false when there is none.
  bool ReadBlob(int32_t sessionID, TKDBPageItemID locator, TKDBDiskBLOBCache& cache);
  // Gives the value's space back: a small value leaves its page (the page goes with its last
  // item), a large value's data and list pages go.
  void DeleteBlob(int32_t sessionID, TKDBPageItemID locator);

 private:
  struct TLargeBlob;

  TKDBPageItemID StoreSmallBlob(int32_t sessionID, const TKDBDiskBLOBCache& cache);
  TKDBPageItemID StoreLargeBlob(int32_t sessionID, const TKDBDiskBLOBCache& cache);
  bool ReadSmallBlob(int32_t sessionID, TKDBPageItemID locator, TKDBDiskBLOBCache& cache);
  void ReadLargeBlob(int32_t sessionID, int32_t firstPageNo, TKDBDiskBLOBCache& cache);
  void DeleteSmallBlob(int32_t sessionID, TKDBPageItemID locator);
  void DeleteLargeBlob(int32_t sessionID, int32_t firstPageNo);
  // The header, descriptor and page list of the large value that starts on the page.
  TLargeBlob LoadLargeBlob(int32_t sessionID, int32_t firstPageNo);
  // Item number 255 was once written for large values too: the first page decides which form
  // is tried first, and the other is tried when that one fails.
  bool LooksLikeLargeBlob(int32_t sessionID, int32_t pageNo);
  template <typename TFirst, typename TSecond>
  static void EitherForm(TFirst&& first, TSecond&& second) {
    try {
      first();
    } catch (const EKDBException&) {
      second();
    }
  }
  int32_t AddBlobPage(int32_t sessionID);
  TKDBPageGuard BlobPage(int32_t sessionID, int32_t pageNo);
  // Writes the bytes from the offset of the page on, over new pages linked through NextPageNo.
  void WriteChain(int32_t sessionID, int32_t pageNo, int32_t offset, const uint8_t* bytes, int64_t count);
  // Reads the bytes from the offset of the page on, following NextPageNo; answers the pages read.
  std::vector<int32_t> ReadChain(int32_t sessionID, int32_t pageNo, int32_t offset, uint8_t* bytes, int64_t count);

  TKDBPageManager* LPageManager;
  TKDBBTreeBlobPageIndex* LBlobPageIndex;
  int32_t FTableID;
};
