/*
 * Stores several small BLOB values as items packed on one page behind a uint16 item count. Items
 * are found by walking the headers from offset 2, and each walk checks the counts and sizes
 * against the page. Adding appends at the end of the walk and numbers the item with the first free
 * number from the count upwards. Deleting shifts later items down, and reading copies an item's
 * header fields and stored bytes into a TKDBDiskBLOBCache.
 */
#include "engine/tables/KDBSmallBlobPage.h"

#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

TKDBBlobHeader TKDBBlobHeader::Read(const uint8_t* bytes) {
  // Fields lie at 0, 2, 6 and 14, which makes the 22-byte header.
  return {KDBGetLE<int16_t>(bytes), KDBGetLE<int32_t>(bytes + 2), KDBGetLE<int64_t>(bytes + 6),
          KDBGetLE<int64_t>(bytes + 14)};
}

void TKDBBlobHeader::Write(uint8_t* bytes) const {
  KDBPutLE<int16_t>(bytes, ItemNo);
  KDBPutLE<int32_t>(bytes + 2, NumBlocks);
  KDBPutLE<int64_t>(bytes + 6, StoredSize);
  KDBPutLE<int64_t>(bytes + 14, UncompressedSize);
}

int32_t TKDBSmallBlobPage::BlobCount() const { return KDBGetLE<uint16_t>(PageData()); }

int16_t TKDBSmallBlobPage::ItemNoOf(TKDBPageItemID locator) {
  // A locator with the large-BLOB item number is not a small item; 20172 is raised.
  if (locator.PageItemNo == KDBLargeBlobItemNo) throw EKDBException(KDBErrInvalidBlobItemNo);
  return static_cast<int16_t>(locator.PageItemNo);
}

int32_t TKDBSmallBlobPage::FindItem(int16_t itemNo, int32_t& endOffset) const {
  int32_t found = -1;
  int32_t offset = 2;
  const int32_t count = BlobCount();
  for (int32_t i = 0; i < count; ++i) {
    // A damaged item count or size must not send the walk outside the page.
    if (offset + KDBBlobHeaderSize > PageDataSize())
      throw EKDBException(KDBErrDamagedBlobPage, {PageNo(), "it counts more items than it holds"});
    const TKDBBlobHeader header = TKDBBlobHeader::Read(PageData() + offset);
    if (header.StoredSize < 0 || offset + KDBBlobHeaderSize + header.StoredSize > PageDataSize())
      throw EKDBException(KDBErrDamagedBlobPage, {PageNo(), "an item's size reaches beyond the page"});
    // Only the first match counts, yet the walk still runs to the end so endOffset is always the
    // end of all items.
    if (header.ItemNo == itemNo && found < 0) found = offset;
    offset += KDBBlobHeaderSize + static_cast<int32_t>(header.StoredSize);
  }
  endOffset = offset;
  return found;
}

int16_t TKDBSmallBlobPage::NewItemNo() const {
  // From the item count upwards, wrapping past 32767 and never -1.
  auto itemNo = static_cast<int16_t>(BlobCount());
  int32_t endOffset = 0;
  // For example, after deleting one of three items, the count 2 may already be in use, so the loop
  // moves on to 3.
  while (FindItem(itemNo, endOffset) >= 0) {
    itemNo = static_cast<int16_t>(itemNo + 1);
    if (itemNo == -1) itemNo = 0;
  }
  return itemNo;
}

TKDBPageItemID TKDBSmallBlobPage::AddBlob(const TKDBDiskBLOBCache& cache, int32_t sizeInBlobPageIndex) {
  const int64_t storedSize = cache.StoredSize();
  int32_t endOffset = 0;
  FindItem(-1, endOffset);  // no item is numbered -1: this only finds the end of the items
  const int64_t itemSize = KDBBlobHeaderSize + storedSize;
  // The sum is in 64 bits so a huge stored size cannot wrap past the check. An item that ends
  // exactly at the page end is accepted.
  if (endOffset + itemSize > PageDataSize())
    throw EKDBException(KDBErrBlobPageFull,
                        {BlobCount(), endOffset, itemSize, static_cast<int32_t>(PageDataSize()), sizeInBlobPageIndex});
  // Numbered only after the size check, so a full page raises 20290 without searching for a free
  // number.
  const int16_t itemNo = NewItemNo();
  uint8_t* item = PageData() + endOffset;
  TKDBBlobHeader{itemNo, cache.NumBlocks, storedSize, cache.UncompressedSize}.Write(item);
  if (storedSize > 0) cache.ReadStored(0, item + KDBBlobHeaderSize, static_cast<int32_t>(storedSize));
  // The count rises last, after the header and bytes are in place.
  KDBPutLE<uint16_t>(PageData(), static_cast<uint16_t>(BlobCount() + 1));
  SetIsDirty(true);
  return {PageNo(), static_cast<uint16_t>(itemNo)};
}

int32_t TKDBSmallBlobPage::DeleteBlob(TKDBPageItemID locator) {
  int32_t endOffset = 0;
  const int32_t offset = FindItem(ItemNoOf(locator), endOffset);
  if (offset < 0) throw EKDBException(KDBErrBlobItemNotFound);
  const int32_t itemSize = KDBBlobHeaderSize + static_cast<int32_t>(TKDBBlobHeader::Read(PageData() + offset).StoredSize);
  // Moves the bytes after the item down over it. For example, with items at offsets 2, 34 and 76
  // and end 98, deleting the item at 34 (42 bytes) moves the 22 bytes at 76 to 34.
  std::memmove(PageData() + offset, PageData() + offset + itemSize, static_cast<size_t>(endOffset - offset - itemSize));
  KDBPutLE<uint16_t>(PageData(), static_cast<uint16_t>(BlobCount() - 1));
  SetIsDirty(true);
  return itemSize;
}

bool TKDBSmallBlobPage::ReadBlob(TKDBDiskBLOBCache& cache, TKDBPageItemID locator) const {
  int32_t endOffset = 0;
  const int32_t offset = FindItem(ItemNoOf(locator), endOffset);
  if (offset < 0) return false;
  const TKDBBlobHeader header = TKDBBlobHeader::Read(PageData() + offset);
  const uint8_t* bytes = PageData() + offset + KDBBlobHeaderSize;
  cache.NumBlocks = header.NumBlocks;
  cache.UncompressedSize = header.UncompressedSize;
  // The cache is sized for the stored bytes, then filled from the page in one append.
  cache.StartStored(header.StoredSize);
  cache.AppendStored(bytes, static_cast<int32_t>(header.StoredSize));
  // The cache now equals the stored item, so it is marked unmodified.
  cache.Modified = false;
  return true;
}
