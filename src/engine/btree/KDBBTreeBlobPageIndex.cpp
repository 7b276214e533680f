#include "engine/btree/KDBBTreeBlobPageIndex.h"

#include <algorithm>

#include "engine/base/KDBException.h"

bool TKDBBTreeBlobPageIndex::FindPageForNewBlob(int32_t sessionID, int32_t blobSize, int32_t& pageNo) {
  CheckRoot(20115);
  return FindPageWithRoom(sessionID, blobSize, pageNo);
}

void TKDBBTreeBlobPageIndex::AddBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
  CheckRoot(20116);
  AddToPage(sessionID, pageNo, blobSize);
}

void TKDBBTreeBlobPageIndex::DeleteBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
  CheckRoot(20117);
  TKDBKeyPath position;
  if (!FindPage(sessionID, pageNo, position)) throw EKDBException(20111, "Invalid page number");
  const TPageCount entry = ReadEntry(sessionID, position);
  SetCount(sessionID, position, entry, std::max(entry.Count - blobSize, 0));
}

int32_t TKDBBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t sessionID, int32_t pageNo) {
  CheckRoot(20118);
  TKDBKeyPath position;
  return FindPage(sessionID, pageNo, position) ? ReadEntry(sessionID, position).Count : -1;
}
