/*
 * Stores, reads and frees one table's BLOB values on BLOB pages. Each value is kept either as an
 * item on a shared page or as a run of pages of its own, chosen by its stored size. StoreBlob,
 * ReadBlob and DeleteBlob all dispatch on the locator's item number: KDBLargeBlobItemNo goes to
 * the large path, 255 tries both forms, and any other number is a small item. Small values go
 * through TKDBSmallBlobPage and the BLOB page index, which are updated together. Large values are
 * reached only through the descriptor on their first page, and LoadLargeBlob checks that
 * descriptor before any list or data page is used.
 */
#include "engine/tables/KDBBlobStore.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/tables/KDBSmallBlobPage.h"

namespace {

constexpr int32_t DescriptorOffset = KDBBlobHeaderSize;
// The descriptor takes 10 bytes (4 + 2 + 4), so with the 22-byte value header a large value's
// bytes start at offset 32 of its first page.
constexpr int32_t FirstPageDataOffset = DescriptorOffset + 10;
constexpr uint16_t AmbiguousItemNo = 255;

// Page 0 and page -1 both stand for no stored value, and callers return before touching any page.
bool NamesNoValue(TKDBPageItemID locator) { return locator.PageNo == 0 || locator.PageNo == -1; }

// The data pages of a large value of S stored bytes: the first holds D - 32 of them.
int64_t DataPagesFor(int64_t storedSize, int64_t dataSize) {
  // Example: with D = 216 the first page holds 184 bytes. S = 1000 leaves rest = 816, which needs
  // (816 + 215) / 216 = 4 more pages, 5 in all. Any S up to 184 needs one page.
  const int64_t rest = storedSize - (dataSize - FirstPageDataOffset);
  return rest <= 0 ? 1 : 1 + (rest + dataSize - 1) / dataSize;
}

}  // namespace

// What LoadLargeBlob gathers for readers and deleters. ListPages holds the pages ReadChain
// visited, and the first of them may also be the last data page, since the list can start there.
struct TKDBBlobStore::TLargeBlob {
  TKDBBlobHeader Header;
  int32_t ListPageNo = -1;
  int32_t ListOffset = 0;
  std::vector<int32_t> DataPages;
  std::vector<int32_t> ListPages;  // the pages the list runs over
};

TKDBPageGuard TKDBBlobStore::BlobPage(int32_t sessionID, int32_t pageNo) {
  return TKDBPageGuard::Get(*LPageManager, sessionID, pageNo, true, ptTableBlob);
}

// Every new BLOB page is stamped with FTableID as its owner before any caller writes to it.
int32_t TKDBBlobStore::AddBlobPage(int32_t sessionID) {
  TKDBPageGuard page = TKDBPageGuard::Add(*LPageManager, sessionID, ptTableBlob);
  TKDBDiskPageHeader header = page->GetPageHeader();
  header.ObjectID = FTableID;
  page->SetPageHeader(header);
  return page->PageNo();
}

// Only the starting page must already exist. A further page is added only when offset reaches the
// data size with bytes still left, and it is linked from the previous page's NextPageNo. A count
// of 0 writes nothing and adds no page.
void TKDBBlobStore::WriteChain(int32_t sessionID, int32_t pageNo, int32_t offset, const uint8_t* bytes,
                               int64_t count) {
  const int32_t dataSize = LPageManager->GetPageDataSize();
  TKDBPageGuard page = BlobPage(sessionID, pageNo);
  while (count > 0) {
    if (offset == dataSize) {
      const int32_t next = AddBlobPage(sessionID);
      page->SetNextPageNo(next);
      page->SetIsDirty(true);
      page = BlobPage(sessionID, next);
      offset = 0;
    }
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(count, dataSize - offset));
    std::memcpy(page->GetPageData() + offset, bytes, static_cast<size_t>(chunk));
    page->SetIsDirty(true);
    offset += chunk;
    bytes += chunk;
    count -= chunk;
  }
}

// Answers every page touched, the starting page included, even when count is 0. A NextPageNo of 0
// or below, or one naming a page already visited, raises KDBErrCannotReadBlob, so a looping chain
// ends instead of running on.
std::vector<int32_t> TKDBBlobStore::ReadChain(int32_t sessionID, int32_t pageNo, int32_t offset, uint8_t* bytes,
                                              int64_t count) {
  const int32_t dataSize = LPageManager->GetPageDataSize();
  std::vector<int32_t> pages{pageNo};
  TKDBPageGuard page = BlobPage(sessionID, pageNo);
  while (count > 0) {
    if (offset >= dataSize) {
      const int32_t next = page->NextPageNo();
      if (next <= 0 || std::find(pages.begin(), pages.end(), next) != pages.end())
        throw EKDBException(KDBErrCannotReadBlob);
      pages.push_back(next);
      page = BlobPage(sessionID, next);
      offset = 0;
    }
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(count, dataSize - offset));
    std::memcpy(bytes, page->GetPageData() + offset, static_cast<size_t>(chunk));
    offset += chunk;
    bytes += chunk;
    count -= chunk;
  }
  return pages;
}

TKDBPageItemID TKDBBlobStore::StoreBlob(int32_t sessionID, const TKDBDiskBLOBCache& cache) {
  // IsSmallBlob needs S + 24 < D. With D = 216, 191 stored bytes make a small item and 192 make a
  // large value.
  return IsSmallBlob(cache.StoredSize()) ? StoreSmallBlob(sessionID, cache)
                                                                   : StoreLargeBlob(sessionID, cache);
}

TKDBPageItemID TKDBBlobStore::StoreSmallBlob(int32_t sessionID, const TKDBDiskBLOBCache& cache) {
  // The item holds the value header as well as the bytes, so 40 stored bytes make a 62-byte item.
  const auto itemSize = static_cast<int32_t>(KDBBlobHeaderSize + cache.StoredSize());
  int32_t pageNo = -1;
  // When no recorded page has room for the item, a fresh page is added, and the index has no
  // record of it yet.
  if (!LBlobPageIndex->FindPageForNewBlob(sessionID, itemSize, pageNo)) pageNo = AddBlobPage(sessionID);
  TKDBPageGuard page = BlobPage(sessionID, pageNo);
  // The index answers -1 for a page it does not record, so the clamp makes a fresh page count as 0
  // bytes allocated.
  const int32_t recorded = std::max(LBlobPageIndex->GetBlobPageAllocatedSpace(sessionID, pageNo), 0);
  const TKDBPageItemID locator = TKDBSmallBlobPage(page.Page()).AddBlob(cache, recorded);
  // The index is updated only after the item is placed, adding itemSize to the page's recorded
  // space.
  LBlobPageIndex->AddBlob(sessionID, itemSize, pageNo);
  return locator;
}

TKDBPageItemID TKDBBlobStore::StoreLargeBlob(int32_t sessionID, const TKDBDiskBLOBCache& cache) {
  const int32_t dataSize = LPageManager->GetPageDataSize();
  const int64_t storedSize = cache.StoredSize();
  // The first data page is added before any byte is written. Its header and descriptor are filled
  // in last, once the list's page and offset are known.
  std::vector<int32_t> dataPages{AddBlobPage(sessionID)};
  int32_t offset = FirstPageDataOffset;
  // Data pages are not linked to each other. Each one is a new page appended to dataPages, and
  // only the page list records their order.
  for (int64_t written = 0; written < storedSize;) {
    if (offset == dataSize) {
      dataPages.push_back(AddBlobPage(sessionID));
      offset = 0;
    }
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(storedSize - written, dataSize - offset));
    TKDBPageGuard page = BlobPage(sessionID, dataPages.back());
    cache.ReadStored(written, page->GetPageData() + offset, chunk);
    page->SetIsDirty(true);
    offset += chunk;
    written += chunk;
  }

  // The list follows the last stored byte on the same page. When that page is exactly full it
  // starts at offset 0 on a new page instead: with S = 2D - 32 both data pages are full, and the
  // list goes to a third page.
  int32_t listPageNo = dataPages.back();
  if (offset == dataSize) {
    listPageNo = AddBlobPage(sessionID);
    offset = 0;
  }
  // Each page number takes 4 little-endian bytes, and WriteChain lets a number straddle two list
  // pages.
  std::vector<uint8_t> list(dataPages.size() * 4);
  for (size_t i = 0; i < dataPages.size(); ++i) KDBPutLE<int32_t>(list.data() + i * 4, dataPages[i]);
  WriteChain(sessionID, listPageNo, offset, list.data(), static_cast<int64_t>(list.size()));

  TKDBPageGuard first = BlobPage(sessionID, dataPages.front());
  uint8_t* data = first->GetPageData();
  // The header's item number is written as 0. Only its block count and sizes are read back for a
  // large value.
  TKDBBlobHeader{0, cache.NumBlocks, storedSize, cache.UncompressedSize}.Write(data);
  KDBPutLE<int32_t>(data + DescriptorOffset, listPageNo);
  KDBPutLE<uint16_t>(data + DescriptorOffset + 4, static_cast<uint16_t>(offset));
  KDBPutLE<int32_t>(data + DescriptorOffset + 6, static_cast<int32_t>(dataPages.size()));
  first->SetIsDirty(true);
  return {dataPages.front(), KDBLargeBlobItemNo};
}

TKDBBlobStore::TLargeBlob TKDBBlobStore::LoadLargeBlob(int32_t sessionID, int32_t firstPageNo) {
  TLargeBlob blob;
  int32_t pageCount = 0;
  {
    // The first page's guard closes with this block, before ReadChain, which may read that same
    // page when the list starts on it.
    TKDBPageGuard first = BlobPage(sessionID, firstPageNo);
    const uint8_t* data = first->GetPageData();
    blob.Header = TKDBBlobHeader::Read(data);
    blob.ListPageNo = KDBGetLE<int32_t>(data + DescriptorOffset);
    blob.ListOffset = KDBGetLE<uint16_t>(data + DescriptorOffset + 4);
    pageCount = KDBGetLE<int32_t>(data + DescriptorOffset + 6);
  }
  // A page count that does not fit the stored size is damage, not a request for memory.
  if (blob.Header.StoredSize < 0 || pageCount > LPageManager->GetPageCount() ||
      pageCount != DataPagesFor(blob.Header.StoredSize, LPageManager->GetPageDataSize()))
    throw EKDBException(KDBErrCannotReadBlob);
  // After the checks pageCount is at least 1, since DataPagesFor never answers less. This makes
  // front() below valid and keeps the list buffer within the file's page count.
  std::vector<uint8_t> list(static_cast<size_t>(pageCount) * 4);
  blob.ListPages = ReadChain(sessionID, blob.ListPageNo, blob.ListOffset, list.data(), static_cast<int64_t>(list.size()));
  for (int32_t i = 0; i < pageCount; ++i) blob.DataPages.push_back(KDBGetLE<int32_t>(list.data() + i * 4));
  // A list that does not begin with the page the locator names does not describe this value.
  if (blob.DataPages.front() != firstPageNo) throw EKDBException(KDBErrCannotReadBlob);
  return blob;
}

bool TKDBBlobStore::ReadBlob(int32_t sessionID, TKDBPageItemID locator, TKDBDiskBLOBCache& cache) {
  if (NamesNoValue(locator)) return false;
  if (locator.PageItemNo == KDBLargeBlobItemNo) {
    ReadLargeBlob(sessionID, locator.PageNo, cache);
    return true;
  }
  if (locator.PageItemNo != AmbiguousItemNo) return ReadSmallBlob(sessionID, locator, cache);
  // For item 255 the first page's shape picks which form is tried first, and EitherForm falls back
  // to the other form on EKDBException.
  bool found = true;
  const auto readLarge = [&] { ReadLargeBlob(sessionID, locator.PageNo, cache); };
  // Large first: if the large read throws, the small read's answer becomes the result. Small
  // first: a missing item is turned into an exception so the large read still gets its turn, and
  // found stays true because that read either succeeds or throws.
  if (LooksLikeLargeBlob(sessionID, locator.PageNo))
    EitherForm(readLarge, [&] { found = ReadSmallBlob(sessionID, locator, cache); });
  else
    EitherForm([&] { if (!ReadSmallBlob(sessionID, locator, cache)) throw EKDBException(KDBErrBlobItemNotFound); },
               readLarge);
  return found;
}

bool TKDBBlobStore::ReadSmallBlob(int32_t sessionID, TKDBPageItemID locator, TKDBDiskBLOBCache& cache) {
  TKDBPageGuard page = BlobPage(sessionID, locator.PageNo);
  return TKDBSmallBlobPage(page.Page()).ReadBlob(cache, locator);
}

void TKDBBlobStore::ReadLargeBlob(int32_t sessionID, int32_t firstPageNo, TKDBDiskBLOBCache& cache) {
  const TLargeBlob blob = LoadLargeBlob(sessionID, firstPageNo);
  const int32_t dataSize = LPageManager->GetPageDataSize();
  // StartStored decides between memory and a temporary stream. An enciphered file passes
  // inMemoryOnly, so its values never go to a temporary file.
  cache.StartStored(blob.Header.StoredSize, LPageManager->EnciphersPages());
  int64_t done = 0;
  // The loop stops at whichever comes first, the last page or StoredSize, so the last chunk ends
  // before the page list. Example: with D = 216 and S = 400, 184 bytes come from page 1 at offset
  // 32, then 216 from page 2.
  for (size_t i = 0; i < blob.DataPages.size() && done < blob.Header.StoredSize; ++i) {
    const int32_t offset = i == 0 ? FirstPageDataOffset : 0;
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(blob.Header.StoredSize - done, dataSize - offset));
    TKDBPageGuard page = BlobPage(sessionID, blob.DataPages[i]);
    cache.AppendStored(page->GetPageData() + offset, chunk);
    done += chunk;
  }
  cache.NumBlocks = blob.Header.NumBlocks;
  cache.UncompressedSize = blob.Header.UncompressedSize;
  // Cleared so that a value just read is not taken for a change.
  cache.Modified = false;
}

void TKDBBlobStore::DeleteBlob(int32_t sessionID, TKDBPageItemID locator) {
  if (NamesNoValue(locator)) return;
  if (locator.PageItemNo == KDBLargeBlobItemNo) return DeleteLargeBlob(sessionID, locator.PageNo);
  if (locator.PageItemNo != AmbiguousItemNo) return DeleteSmallBlob(sessionID, locator);
  // Same order and fallback as ReadBlob, except that here a failure of either form simply moves on
  // to the other.
  const auto deleteLarge = [&] { DeleteLargeBlob(sessionID, locator.PageNo); };
  const auto deleteSmall = [&] { DeleteSmallBlob(sessionID, locator); };
  if (LooksLikeLargeBlob(sessionID, locator.PageNo)) EitherForm(deleteLarge, deleteSmall);
  else EitherForm(deleteSmall, deleteLarge);
}

void TKDBBlobStore::DeleteSmallBlob(int32_t sessionID, TKDBPageItemID locator) {
  int32_t itemSize = 0;
  bool pageEmptied = false;
  {
    TKDBPageGuard page = BlobPage(sessionID, locator.PageNo);
    TKDBSmallBlobPage blobs(page.Page());
    itemSize = blobs.DeleteBlob(locator);
    pageEmptied = blobs.BlobCount() == 0;
  }
  if (pageEmptied) LPageManager->RemovePage(sessionID, locator.PageNo);
  // The index is told the freed item size even when the page itself has been removed.
  LBlobPageIndex->DeleteBlob(sessionID, itemSize, locator.PageNo);
}

void TKDBBlobStore::DeleteLargeBlob(int32_t sessionID, int32_t firstPageNo) {
  const TLargeBlob blob = LoadLargeBlob(sessionID, firstPageNo);
  // The last data page usually also starts the list, so the set holds each page once before
  // removal.
  std::set<int32_t> pages(blob.DataPages.begin(), blob.DataPages.end());
  pages.insert(blob.ListPages.begin(), blob.ListPages.end());
  for (int32_t pageNo : pages) LPageManager->RemovePage(sessionID, pageNo);
}

bool TKDBBlobStore::LooksLikeLargeBlob(int32_t sessionID, int32_t pageNo) {
  TKDBPageGuard page = BlobPage(sessionID, pageNo);
  const uint8_t* data = page->GetPageData();
  const int64_t storedSize = TKDBBlobHeader::Read(data).StoredSize;
  const int64_t pageCount = KDBGetLE<int32_t>(data + DescriptorOffset + 6);
  const int64_t dataSize = LPageManager->GetPageDataSize();
  // A plausibility test: the stored size must lie in the range that pageCount pages of D bytes
  // could hold. With D = 216 and 5 pages that range is 648 < S < 1080. The int64 arithmetic keeps
  // arbitrary counts from overflowing.
  return (pageCount - 2) * dataSize < storedSize && storedSize < pageCount * dataSize;
}
