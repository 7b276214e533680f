#include "engine/btree/KDBBTreeBlobPageIndex.h"

#include <algorithm>

#include "engine/base/KDBException.h"

bool TKDBBTreeBlobPageIndex::FindPageForNewBlob(int32_t sessionID, int32_t blobSize, int32_t& pageNo) {
  CheckRoot(KDBErrFindPageWithoutPageIndex);
  return FindPageWithRoom(sessionID, blobSize, pageNo);
}

void TKDBBTreeBlobPageIndex::AddBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
  CheckRoot(KDBErrAddToPageWithoutPageIndex);
  AddToPage(sessionID, pageNo, blobSize);
}

void TKDBBTreeBlobPageIndex::DeleteBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
  CheckRoot(KDBErrDeleteFromPageWithoutPageIndex);
  TKDBKeyPath position;
  if (!FindPage(sessionID, pageNo, position)) throw EKDBException(KDBErrPageIndexPageNotListed);
  const TPageCount entry = ReadEntry(sessionID, position);
  SetCount(sessionID, position, entry, std::max(entry.Count - blobSize, 0));
}

int32_t TKDBBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t sessionID, int32_t pageNo) {
  CheckRoot(KDBErrWalkPageIndex);
  TKDBKeyPath position;
  return FindPage(sessionID, pageNo, position) ? ReadEntry(sessionID, position).Count : -1;
}
