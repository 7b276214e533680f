/*
 * Keeps, for each shared BLOB page, the count of bytes in use, and answers every request by
 * handing it to the page-index base class's search and counting helpers.
 */
#include "engine/btree/KDBBTreeBlobPageIndex.h"

#include <algorithm>

#include "engine/base/KDBException.h"

bool TKDBBTreeBlobPageIndex::FindPageForNewBlob(int32_t sessionID, int32_t blobSize, int32_t& pageNo) {
  return FindPageWithRoom(sessionID, blobSize, pageNo);
}

void TKDBBTreeBlobPageIndex::AddBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
  AddToPage(sessionID, pageNo, blobSize);
}

void TKDBBTreeBlobPageIndex::DeleteBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
  // The lambda turns the recorded count into the new one, floored at zero: 100 bytes used less a
  // 150-byte value gives 0, not -50.
  ChangePageCount(sessionID, pageNo, [blobSize](int32_t used) { return std::max(used - blobSize, 0); });
}

int32_t TKDBBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t sessionID, int32_t pageNo) {
  CheckRoot(KDBErrWalkPageIndex);
  TKDBKeyPath position;
  return FindPage(sessionID, pageNo, position) ? ReadEntry(sessionID, position).Count : -1;
}
