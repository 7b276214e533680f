/*
 * Keeps the system directory as a list in memory and moves it whole to and from its transacted
 * file. CreateDirectory or LoadDirectory comes first. CreateFile only appends in memory, so an
 * item reaches the file at the next SaveDirectory, which encodes the whole list and writes it at
 * position 0.
 */
#include "engine/disk/KDBSystemDirectory.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskPageManager.h"

std::vector<uint8_t> KDBEncodeSystemDirectory(const std::vector<TKDBSystemDirectoryListItem>& items) {
  // Items have a fixed size: byte 0 holds the type and the next bytes hold the start page,
  // little-endian. Two items give 10 bytes.
  std::vector<uint8_t> bytes(items.size() * KDBSystemDirectoryItemSize);
  uint8_t* p = bytes.data();
  for (const TKDBSystemDirectoryListItem& item : items) {
    p[0] = item.FileID;
    KDBPutLE(p + 1, item.FirstPageNo);
    p += KDBSystemDirectoryItemSize;
  }
  return bytes;
}

std::vector<TKDBSystemDirectoryListItem> KDBDecodeSystemDirectory(const std::vector<uint8_t>& bytes) {
  // Integer division drops a trailing partial item: 11 bytes decode as two items.
  std::vector<TKDBSystemDirectoryListItem> items(bytes.size() / KDBSystemDirectoryItemSize);
  const uint8_t* p = bytes.data();
  for (TKDBSystemDirectoryListItem& item : items) {
    // The byte is cast to the enum without a check, so a value outside the listed types comes
    // through unchanged.
    item.FileID = static_cast<TKDBDBFileType>(p[0]);
    item.FirstPageNo = KDBGetLE<int32_t>(p + 1);
    p += KDBSystemDirectoryItemSize;
  }
  return items;
}

TKDBSystemDirectory::TKDBSystemDirectory(TKDBDiskPageManager& pageManager)
    : FHandle(pageManager, ptFileSystemDirectory) {}

void TKDBSystemDirectory::CreateDirectory() {
  const int32_t pageNo = FHandle.CreateFile(KDBSystemSessionID);
  // The directory must start on page 2, where LoadDirectory opens it; any other page raises 30392
  // with both numbers.
  if (pageNo != KDBSystemDirectoryPageNo)
    throw EKDBException(KDBErrSystemDirectoryPage, {pageNo, KDBSystemDirectoryPageNo});
  FFileList.clear();
}

void TKDBSystemDirectory::LoadDirectory() {
  FHandle.OpenFile(KDBSystemDirectoryPageNo);
  // Replaces whatever items were held before with those read from the file.
  FFileList = KDBDecodeSystemDirectory(FHandle.ReadWholeFile(KDBSystemSessionID, true));
}

void TKDBSystemDirectory::SaveDirectory() {
  const std::vector<uint8_t> bytes = KDBEncodeSystemDirectory(FFileList);
  // The whole list is written from offset 0 without compression each time, never just the changed
  // items.
  FHandle.WriteFile(KDBSystemSessionID, bytes.data(), 0, acaNone, static_cast<int32_t>(bytes.size()));
}

void TKDBSystemDirectory::CreateFile(TKDBDBFileType fileType, int32_t firstPageNo) {
  FFileList.push_back({fileType, firstPageNo});
}

int32_t TKDBSystemDirectory::GetFileFirstPageNo(TKDBDBFileType fileType) const {
  for (const TKDBSystemDirectoryListItem& item : FFileList)
    if (item.FileID == fileType) return item.FirstPageNo;
  return -1;
}
