/*
 * Keeps an internal file of fixed size as a chain of pages of one type, and reads, writes and
 * byte-locks it through the page manager's region calls on the pages themselves. CreateFile or
 * OpenFile set FFilePages (the chain's page numbers in order), FFileSize and FStartPageNo
 * together. Every later operation uses LocatePosition to turn a file position into an index into
 * FFilePages and an offset inside that page, so that list must match the chain in the file.
 * ForEachPiece cuts a byte range at page ends for reads, writes and region lock tests;
 * FStartPageNo of -1 means closed.
 */
#include "engine/disk/KDBInternalDBDirectAccessFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBInternalFileHeader.h"
#include "engine/disk/KDBPageGuard.h"

TKDBInternalDBDirectAccessFile::TKDBInternalDBDirectAccessFile(TKDBDiskPageManager& pageManager, uint16_t pageTypeID)
    : LPageManager(pageManager), FPageTypeID(pageTypeID) {}

void TKDBInternalDBDirectAccessFile::CheckOpened(const char* operation) const {
  if (!IsOpened())
    throw EKDBException(KDBErrDirectFileClosed, {operation});
}

// The size goes into both size fields of the header, and every page of the chain has encryption
// turned off. The members are set only after every page was added, so a failing Add leaves the
// file closed.
int32_t TKDBInternalDBDirectAccessFile::CreateFile(int32_t size) {
  if (IsOpened())
    throw EKDBException(KDBErrDirectFileExists, {FStartPageNo});
  // With a data size of 472, a size of 944 needs (944 + 10 + 471) / 472 = 3 pages; a size of 0
  // still needs the start page.
  const int32_t pageCount = KDBPagesForSize(size, LPageManager.GetPageDataSize());
  std::vector<int32_t> pages;
  TKDBPageGuard page = TKDBPageGuard::Add(LPageManager, KDBSystemSessionID, FPageTypeID);
  page->SetEncryptionEnabled(false);
  KDBEncodeInternalFileHeader({KDBInternalFileHeaderSize, size, size, acaNone}, page->GetPageData());
  pages.push_back(page->PageNo());
  while (static_cast<int32_t>(pages.size()) < pageCount) {
    TKDBPageGuard next = TKDBPageGuard::Add(LPageManager, KDBSystemSessionID, FPageTypeID);
    next->SetEncryptionEnabled(false);
    page->SetNextPageNo(next->PageNo());
    pages.push_back(next->PageNo());
    page = std::move(next);
  }
  FFilePages = std::move(pages);
  FFileSize = size;
  FStartPageNo = FFilePages.front();
  return FStartPageNo;
}

// Follows NextPageNo from page headers read straight from the file, stopping at -1 or after
// maxPages pages. A page number met twice raises the loop error and a page of another type raises
// 20155, so no list with a loop or a foreign page comes back.
std::vector<int32_t> TKDBInternalDBDirectAccessFile::WalkChain(int32_t startPageNo, int32_t maxPages) const {
  std::vector<int32_t> pages;
  std::set<int32_t> met;
  std::array<uint8_t, KDBDiskPageHeaderSize> headerBytes;
  for (int32_t pageNo = startPageNo; pageNo != -1 && static_cast<int32_t>(pages.size()) < maxPages;) {
    if (!met.insert(pageNo).second)
      throw EKDBException(KDBErrInternalFileChainLoop, {startPageNo, pageNo});
    LPageManager.ReadPageRegion(headerBytes.data(), pageNo, KDBDiskPageHeaderSize, 0);
    const TKDBDiskPageHeader header = KDBDecodePageHeader(headerBytes.data());
    if (header.PageType != FPageTypeID)
      throw EKDBException(KDBErrInternalFileChainPageType, {header.PageType, FPageTypeID});
    pages.push_back(pageNo);
    pageNo = header.NextPageNo;
  }
  return pages;
}

void TKDBInternalDBDirectAccessFile::OpenFile(int32_t startPageNo) {
  std::array<uint8_t, KDBInternalFileHeaderSize> headerBytes;
  LPageManager.ReadPageRegion(headerBytes.data(), startPageNo, KDBInternalFileHeaderSize, KDBDiskPageHeaderSize);
  int32_t size = KDBDecodeInternalFileHeader(headerBytes.data()).Size;
  if (size < 0)
    throw EKDBException(KDBErrInvalidInternalFileSize, {size, startPageNo});
  const int32_t dataSize = LPageManager.GetPageDataSize();
  std::vector<int32_t> pages = WalkChain(startPageNo, KDBPagesForSize(size, dataSize));
  const int64_t held = static_cast<int64_t>(pages.size()) * dataSize - KDBInternalFileHeaderSize;
  // A short chain lowers the size to what its pages hold after the header: a size of 1416 with the
  // chain cut after its start page gives 1 * 472 - 10 = 462. An already open file is simply
  // reopened on the new chain.
  FFileSize = static_cast<int32_t>(std::min<int64_t>(size, held));
  FFilePages = std::move(pages);
  FStartPageNo = startPageNo;
}

void TKDBInternalDBDirectAccessFile::CloseFile() {
  FStartPageNo = -1;
  FFileSize = 0;
  FFilePages.clear();
}

void TKDBInternalDBDirectAccessFile::DeleteFile(int32_t startPageNo) {
  // The whole chain is walked before any page is removed, so a loop or a page of another type
  // raises before anything changes. Only this object's open file is closed.
  for (int32_t pageNo : WalkChain(startPageNo, INT32_MAX)) LPageManager.RemovePage(KDBSystemSessionID, pageNo);
  if (startPageNo == FStartPageNo) CloseFile();
}

int32_t TKDBInternalDBDirectAccessFile::GetSize() const {
  CheckOpened("GetSize");
  return FFileSize;
}

// The end position FFileSize is accepted too. The place counts from the start of the data area,
// the offset from the start of the page: with a data size of 472 and a page header of 40, position
// 462 gives place 472, page index 1, offset 40. At the end of a full last page the index equals
// FFilePages.size(), and ForEachPiece then does nothing.
TKDBInternalDBDirectAccessFile::TKDBFilePosition TKDBInternalDBDirectAccessFile::LocatePosition(
    int32_t position) const {
  if (position > FFileSize || position < 0)
    throw EKDBException(KDBErrSeekBeyondFileSize, {FFileSize, position});
  const int32_t dataSize = LPageManager.GetPageDataSize();
  const int64_t place = static_cast<int64_t>(position) + KDBInternalFileHeaderSize;
  return {static_cast<size_t>(place / dataSize), static_cast<int32_t>(KDBDiskPageHeaderSize + place % dataSize)};
}

// Refusing the end position as well keeps the answered index inside FFilePages, since FFileSize
// never exceeds what the chain holds.
TKDBInternalDBDirectAccessFile::TKDBFilePosition TKDBInternalDBDirectAccessFile::LocateByte(int32_t byteNo) const {
  const TKDBFilePosition located = LocatePosition(byteNo);
  if (byteNo == FFileSize)
    throw EKDBException(KDBErrSeekBeyondFileSize, {FFileSize, byteNo});
  return located;
}

// Each piece runs to the end of the page or of the count; the next starts at the first data byte
// of the next chain page. For position 461 and count 3 with 512-byte pages: place 471 is offset
// 511 of page 0, a 1-byte piece, then 2 bytes at offset 40 of page 1. The last transfer argument
// is the bytes already done, the offset into the caller's buffer.
template <typename TTransfer>
int32_t TKDBInternalDBDirectAccessFile::ForEachPiece(int32_t position, int32_t count, TTransfer&& transfer) const {
  if (count <= 0) return 0;
  TKDBFilePosition at = LocatePosition(position);
  const int32_t pageSize = LPageManager.GetPageSize();
  int32_t done = 0;
  for (; done < count && at.PageIndex < FFilePages.size(); ++at.PageIndex) {
    const int32_t piece = std::min(count - done, pageSize - at.Offset);
    transfer(FFilePages[at.PageIndex], at.Offset, piece, done);
    done += piece;
    at.Offset = KDBDiskPageHeaderSize;
  }
  return done;
}

void TKDBInternalDBDirectAccessFile::ReadBuffer(void* buffer, int32_t count, int32_t position) {
  CheckOpened("DirectReadBuffer");
  auto* target = static_cast<uint8_t*>(buffer);
  const int32_t done = ForEachPiece(position, count, [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t at) {
    LPageManager.ReadPageRegion(target + at, pageNo, piece, offset);
  });
  // Reads are not cut at the file size; only bytes beyond the last chain page are set to zero.
  if (done < count) std::memset(target + done, 0, static_cast<size_t>(count - done));
}

void TKDBInternalDBDirectAccessFile::WriteBuffer(const void* buffer, int32_t count, int32_t position) {
  CheckOpened("DirectWriteBuffer");
  // The sum is taken in 64 bits so a large count cannot wrap past the check; size 100, position 90
  // and count 16 give 106 and raise 20158.
  if (static_cast<int64_t>(position) + count > FFileSize)
    throw EKDBException(KDBErrWriteAfterEndOfFile, {FFileSize, position, count});
  const auto* source = static_cast<const uint8_t*>(buffer);
  ForEachPiece(position, count, [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t at) {
    LPageManager.WritePageRegion(source + at, pageNo, piece, offset);
  });
}

bool TKDBInternalDBDirectAccessFile::LockByte(int32_t byteNo) {
  CheckOpened("LockByte");
  const TKDBFilePosition at = LocateByte(byteNo);
  return LPageManager.LockPageByte(FFilePages[at.PageIndex], at.Offset);
}

bool TKDBInternalDBDirectAccessFile::UnlockByte(int32_t byteNo) {
  CheckOpened("UnlockByte");
  const TKDBFilePosition at = LocateByte(byteNo);
  return LPageManager.UnlockPageByte(FFilePages[at.PageIndex], at.Offset);
}

bool TKDBInternalDBDirectAccessFile::IsByteLocked(int32_t byteNo) {
  CheckOpened("IsByteLocked");
  const TKDBFilePosition at = LocateByte(byteNo);
  return LPageManager.IsPageByteLocked(FFilePages[at.PageIndex], at.Offset);
}

bool TKDBInternalDBDirectAccessFile::IsRegionLocked(int32_t byteNo, int32_t byteCount) {
  CheckOpened("IsRegionLocked");
  if (byteCount <= 0) return false;
  bool locked = false;
  // The count is cut at the file size; a byteNo beyond the size makes it negative, so the answer
  // is false with no seek error. Once a piece is locked, || skips the tests of the remaining
  // pieces.
  ForEachPiece(byteNo, std::min(byteCount, FFileSize - byteNo),
               [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t) {
                 locked = locked || LPageManager.IsPageRegionLocked(pageNo, offset, piece);
               });
  return locked;
}

bool TKDBInternalDBDirectAccessFile::LockFile() {
  CheckOpened("LockFile");
  // Byte 0 of the start page lies in its page header, before any place a file byte maps to, so it
  // never clashes with LockByte.
  return LPageManager.LockPageByte(FStartPageNo, 0);
}

bool TKDBInternalDBDirectAccessFile::UnlockFile() {
  CheckOpened("UnlockFile");
  return LPageManager.UnlockPageByte(FStartPageNo, 0);
}
