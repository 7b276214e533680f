/*
 * Keeps an internal file as a chain of pages read and changed through session page guards, so its
 * changes follow that session's commit or rollback. The only member state is FStartPageNo; the
 * header on the start page holds the stored size, the uncompressed size and the algorithm, and
 * each operation reads it again. WriteFile compresses when asked, sizes the chain through
 * SetFileSize and ResizeChain and then copies the stored bytes in. ReadFile checks the header
 * sizes against the request and the database file size, gathers the stored bytes and decompresses
 * them. RemoveChain serves both shrinking and deleting.
 */
#include "engine/disk/KDBInternalDBTransactedAccessFile.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskPageManager.h"

namespace {

// No internal file comes near this; a larger uncompressed size can only come from damage.
constexpr int32_t KDBMaxUncompressedSize = 0x10000000;

TKDBInternalFileHeader HeaderOf(const TKDBPage& page) { return KDBDecodeInternalFileHeader(page.GetPageData()); }

// The page is marked dirty so the new header goes out with the session's other changes.
void SetHeaderOf(TKDBPage& page, const TKDBInternalFileHeader& header) {
  KDBEncodeInternalFileHeader(header, page.GetPageData());
  page.SetIsDirty(true);
}

}  // namespace

TKDBInternalDBTransactedAccessFile::TKDBInternalDBTransactedAccessFile(TKDBDiskPageManager& pageManager,
                                                                       uint16_t pageTypeID)
    : LPageManager(pageManager), FPageTypeID(pageTypeID) {}

void TKDBInternalDBTransactedAccessFile::CheckOpened(const char* operation) const {
  if (!IsOpened())
    throw EKDBException(KDBErrTransactedFileClosed, {operation});
}

TKDBPageGuard TKDBInternalDBTransactedAccessFile::GetChainPage(int32_t sessionID, int32_t pageNo,
                                                               bool synchronize) const {
  return TKDBPageGuard::Get(LPageManager, sessionID, pageNo, synchronize, FPageTypeID);
}

// The header is the default one: length 10, both sizes 0, no compression.
int32_t TKDBInternalDBTransactedAccessFile::CreateFile(int32_t sessionID) {
  if (IsOpened())
    throw EKDBException(KDBErrTransactedFileExists, {FStartPageNo});
  TKDBPageGuard page = TKDBPageGuard::Add(LPageManager, sessionID, FPageTypeID);
  SetHeaderOf(*page, TKDBInternalFileHeader{});
  FStartPageNo = page->PageNo();
  return FStartPageNo;
}

// Nothing is read here; the header is first checked by the next operation that reads it.
void TKDBInternalDBTransactedAccessFile::OpenFile(int32_t startPageNo) { FStartPageNo = startPageNo; }

void TKDBInternalDBTransactedAccessFile::DeleteFile(int32_t sessionID, int32_t startPageNo) {
  RemoveChain(sessionID, startPageNo);
  CloseFile();
}

// The next page number is taken before the page is removed; the set stops a chain that loops back
// instead of removing for ever.
void TKDBInternalDBTransactedAccessFile::RemoveChain(int32_t sessionID, int32_t pageNo) {
  std::set<int32_t> met;
  while (pageNo != -1 && met.insert(pageNo).second) {
    const int32_t next = GetChainPage(sessionID, pageNo, true)->NextPageNo();
    LPageManager.RemovePage(sessionID, pageNo);
    pageNo = next;
  }
}

void TKDBInternalDBTransactedAccessFile::InitFileHeader(int32_t sessionID) {
  if (!IsOpened()) throw EKDBException(KDBErrInitHeaderOfClosedFile);
  SetHeaderOf(*GetChainPage(sessionID, FStartPageNo, true), TKDBInternalFileHeader{});
}

// Negative sizes are refused here, so every caller can use both sizes as byte counts.
void TKDBInternalDBTransactedAccessFile::GetFileSize(int32_t sessionID, int32_t& size, bool synchronize,
                                                     bool& reloaded, TKDBCompressionAlgorithm& algorithm,
                                                     int32_t& uncompressedSize) {
  CheckOpened("GetSize");
  TKDBPageGuard page = GetChainPage(sessionID, FStartPageNo, synchronize);
  const TKDBInternalFileHeader header = HeaderOf(*page);
  reloaded = page->Reloaded();
  size = header.Size;
  algorithm = static_cast<TKDBCompressionAlgorithm>(header.Algorithm);
  uncompressedSize = header.UncompressedSize;
  // Every size is read as a count of bytes to take and make room for.
  if (size < 0 || uncompressedSize < 0)
    throw EKDBException(KDBErrDamagedInternalFileHeader, {FStartPageNo, size, uncompressedSize});
}

int32_t TKDBInternalDBTransactedAccessFile::GetSize(int32_t sessionID) {
  int32_t size = 0;
  int32_t uncompressedSize = 0;
  bool reloaded = false;
  TKDBCompressionAlgorithm algorithm = acaNone;
  GetFileSize(sessionID, size, true, reloaded, algorithm, uncompressedSize);
  return uncompressedSize;
}

// The old page count comes from the stored size, or from newSize when that is negative. With a
// data size of 472, going from 944 to 472 bytes cuts the chain from 3 pages to 2. The start page
// is fetched again after ResizeChain so the header is written on the page as the resize left it.
void TKDBInternalDBTransactedAccessFile::SetFileSize(int32_t sessionID, int32_t newSize,
                                                     TKDBCompressionAlgorithm algorithm, int32_t uncompressedSize) {
  CheckOpened("SetSize");
  const int32_t dataSize = LPageManager.GetPageDataSize();
  TKDBInternalFileHeader header = HeaderOf(*GetChainPage(sessionID, FStartPageNo, true));
  const int32_t oldPageCount = KDBPagesForSize(header.Size >= 0 ? header.Size : newSize, dataSize);
  ResizeChain(sessionID, oldPageCount, KDBPagesForSize(newSize, dataSize));
  header.HeaderLength = KDBInternalFileHeaderSize;
  header.Size = newSize;
  header.UncompressedSize = uncompressedSize;
  header.Algorithm = algorithm;
  SetHeaderOf(*GetChainPage(sessionID, FStartPageNo, true), header);
}

// Walks the pages 1 to pageCount - 1. A link missing before oldPageCount is damage and raises
// 20300 with its index; one missing after it is a page to add, linked from the current page.
// Whatever follows the last page is cut off and removed.
void TKDBInternalDBTransactedAccessFile::ResizeChain(int32_t sessionID, int32_t oldPageCount, int32_t pageCount) {
  TKDBPageGuard page = GetChainPage(sessionID, FStartPageNo, true);
  for (int32_t index = 1; index < pageCount; ++index) {
    int32_t next = page->NextPageNo();
    if (next == -1) {
      if (index < oldPageCount)
        throw EKDBException(KDBErrTableFilePageMissing, {index});
      TKDBPageGuard added = TKDBPageGuard::Add(LPageManager, sessionID, FPageTypeID);
      next = added->PageNo();
      page->SetNextPageNo(next);
      page->SetIsDirty(true);
      page = std::move(added);
    } else {
      page = GetChainPage(sessionID, next, true);
    }
  }
  const int32_t surplus = page->NextPageNo();
  if (surplus == -1) return;
  page->SetNextPageNo(-1);
  page->SetIsDirty(true);
  // The guard is let go before the surplus chain is removed.
  page.Release();
  RemoveChain(sessionID, surplus);
}

// Counts every page slot of the database file, system pages included, so it is never below the
// bytes any chain can hold.
int64_t TKDBInternalDBTransactedAccessFile::StoredBytesLimit() const {
  const int64_t pages = (LPageManager.DatabaseFile().GetSize() - LPageManager.OffsetToFirstPage()) /
                        LPageManager.GetPageSize();
  return std::max<int64_t>(pages, 0) * LPageManager.GetPageDataSize();
}

// Offsets here count within the data area: the first page gives its bytes after the 10-byte
// header, later pages from offset 0. A chain that ends early answers fewer than count: 472 bytes
// asked of a lone start page give 472 - 10 = 462.
int32_t TKDBInternalDBTransactedAccessFile::ReadStoredBytes(int32_t sessionID, bool synchronize, uint8_t* buffer,
                                                            int32_t count) {
  const int32_t dataSize = LPageManager.GetPageDataSize();
  int32_t done = 0;
  int32_t offset = KDBInternalFileHeaderSize;
  int32_t pageNo = FStartPageNo;
  while (done < count && pageNo != -1) {
    TKDBPageGuard page = GetChainPage(sessionID, pageNo, synchronize);
    const int32_t part = std::min(count - done, dataSize - offset);
    std::memcpy(buffer + done, page->GetPageData() + offset, static_cast<size_t>(part));
    done += part;
    offset = 0;
    pageNo = page->NextPageNo();
  }
  return done;
}

// Relies on SetFileSize having made the chain long enough for count bytes; each page touched is
// marked dirty.
void TKDBInternalDBTransactedAccessFile::WriteStoredBytes(int32_t sessionID, const uint8_t* buffer, int32_t count) {
  const int32_t dataSize = LPageManager.GetPageDataSize();
  int32_t done = 0;
  int32_t offset = KDBInternalFileHeaderSize;
  int32_t pageNo = FStartPageNo;
  while (done < count && pageNo != -1) {
    TKDBPageGuard page = GetChainPage(sessionID, pageNo, true);
    const int32_t part = std::min(count - done, dataSize - offset);
    std::memcpy(page->GetPageData() + offset, buffer + done, static_cast<size_t>(part));
    page->SetIsDirty(true);
    done += part;
    offset = 0;
    pageNo = page->NextPageNo();
  }
}

void TKDBInternalDBTransactedAccessFile::ReadFile(int32_t sessionID, void* buffer, bool synchronize, int32_t count) {
  CheckOpened("ReadFile");
  int32_t storedSize = 0;
  int32_t uncompressedSize = 0;
  bool reloaded = false;
  TKDBCompressionAlgorithm algorithm = acaNone;
  GetFileSize(sessionID, storedSize, synchronize, reloaded, algorithm, uncompressedSize);
  // A read of 0 bytes passes even on an empty file.
  if (uncompressedSize < count)
    throw EKDBException(KDBErrReadBeyondInternalFile, {uncompressedSize, count});
  // A damaged header may claim more than the whole database file holds: never read (or make
  // room for) more than that.
  const auto expected = static_cast<int32_t>(
      std::min<int64_t>(algorithm == acaNone ? count : std::max(storedSize, 0), StoredBytesLimit()));
  // Uncompressed bytes go straight into the caller's buffer; compressed ones go into a vector
  // sized to the stored size.
  std::vector<uint8_t> stored;
  uint8_t* target = static_cast<uint8_t*>(buffer);
  if (algorithm != acaNone) {
    stored.resize(static_cast<size_t>(expected));
    target = stored.data();
  }
  const int32_t obtained = ReadStoredBytes(sessionID, synchronize, target, expected);
  const int32_t wanted = algorithm == acaNone ? count : storedSize;
  // Because expected is capped at StoredBytesLimit, a header claiming more than the file holds
  // ends here with a short read instead of a huge allocation.
  if (obtained < wanted) throw EKDBException(KDBErrInternalFileShortRead, {wanted, obtained});
  // A read of 0 bytes skips decompression.
  if (algorithm == acaNone || count == 0) return;
  if (uncompressedSize > KDBMaxUncompressedSize) throw EKDBException(KDBErrTableFileDecompression);
  std::vector<uint8_t> plain(static_cast<size_t>(uncompressedSize));
  // The decompressed length must equal the recorded uncompressed size exactly; only the first
  // count bytes are handed back.
  if (KDBDecompressBuffer(algorithm, stored.data(), stored.size(), plain.data(), plain.size()) != uncompressedSize)
    throw EKDBException(KDBErrTableFileDecompression);
  std::memcpy(buffer, plain.data(), static_cast<size_t>(count));
}

std::vector<uint8_t> TKDBInternalDBTransactedAccessFile::ReadWholeFile(int32_t sessionID, bool synchronize) {
  CheckOpened("ReadFile");
  int32_t storedSize = 0;
  int32_t uncompressedSize = 0;
  bool reloaded = false;
  TKDBCompressionAlgorithm algorithm = acaNone;
  GetFileSize(sessionID, storedSize, synchronize, reloaded, algorithm, uncompressedSize);
  // Room is made only for a size the file can have; a damaged header claiming more fails here
  // without taking the memory it names.
  if (algorithm == acaNone && uncompressedSize > StoredBytesLimit()) {
    std::vector<uint8_t> available(static_cast<size_t>(StoredBytesLimit()));
    const int32_t obtained =
        ReadStoredBytes(sessionID, synchronize, available.data(), static_cast<int32_t>(available.size()));
    throw EKDBException(KDBErrInternalFileShortRead, {uncompressedSize, obtained});
  }
  if (algorithm != acaNone && uncompressedSize > KDBMaxUncompressedSize)
    throw EKDBException(KDBErrTableFileDecompression);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(uncompressedSize, 0)));
  ReadFile(sessionID, bytes.data(), synchronize, uncompressedSize);
  return bytes;
}

// The header records count as the uncompressed size and the compressed length as the stored size;
// SetFileSize comes first so the chain has room before WriteStoredBytes fills it.
void TKDBInternalDBTransactedAccessFile::WriteFile(int32_t sessionID, const void* buffer, uint8_t mode,
                                                   TKDBCompressionAlgorithm algorithm, int32_t count) {
  CheckOpened("WriteFile");
  const auto* plain = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> compressed;
  if (algorithm != acaNone &&
      !KDBCompressBuffer(algorithm, mode, plain, static_cast<size_t>(count), compressed))
    throw EKDBException(KDBErrTableFileCompression);
  const uint8_t* stored = algorithm == acaNone ? plain : compressed.data();
  const auto storedSize = algorithm == acaNone ? count : static_cast<int32_t>(compressed.size());
  SetFileSize(sessionID, storedSize, algorithm, count);
  WriteStoredBytes(sessionID, stored, storedSize);
}

// Byte 0 of the start page lies in its page header, apart from the stored bytes.
bool TKDBInternalDBTransactedAccessFile::LockFile() {
  CheckOpened("LockFile");
  return LPageManager.LockPageByte(FStartPageNo, 0);
}

bool TKDBInternalDBTransactedAccessFile::UnlockFile() {
  CheckOpened("UnlockFile");
  return LPageManager.UnlockPageByte(FStartPageNo, 0);
}
