// The table checker: BLOB values (small items and large chains), read back through a BLOB
// stream, and the BLOB page index against the shared BLOB pages.

#include <algorithm>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/streams/KDBCompressedBLOBStream.h"
#include "engine/streams/KDBMemoryStream.h"
#include "engine/tables/KDBDiskBLOBCache.h"
#include "engine/tables/KDBTableChecker.h"

namespace {

// A large value's first page: the value header, then the page list descriptor (list page int32,
// offset in it uint16, data pages int32), then the value's first bytes.
constexpr int32_t KDBDescriptorOffset = KDBBlobHeaderSize;
// The descriptor is an int32, a uint16 and an int32: 10 bytes.
constexpr int32_t KDBFirstPageDataOffset = KDBDescriptorOffset + 10;
// Item number 255 was once written for large values too (see the BLOB store).
constexpr uint16_t KDBAmbiguousItemNo = 255;

// The first page holds dataSize less KDBFirstPageDataOffset; each further page holds dataSize. If
// the first held 70 of 100 bytes, 70 stored bytes would need 1 page, 71 need 2, 170 need 2 and 171
// need 3.
int64_t DataPagesFor(int64_t storedSize, int64_t dataSize) {
  const int64_t rest = storedSize - (dataSize - KDBFirstPageDataOffset);
  return rest <= 0 ? 1 : 1 + (rest + dataSize - 1) / dataSize;
}

}  // namespace

// The BLOB page index goes last, because it is compared with the shared pages and items the values
// used.
void TKDBTableChecker::CheckBlobs(TTable& table) {
  for (const auto& [recordID, row] : table.Rows)
    for (int32_t fieldNo = 0; fieldNo < table.Fields.GetCount(); ++fieldNo)
      if (IsBlobBaseType(table.Fields.GetFieldDef(fieldNo)->FBaseFieldType))
        CheckBlob(table, recordID, row.data(), fieldNo);
  CheckBlobPageIndex(table);
}

void TKDBTableChecker::CheckBlob(TTable& table, TKDBPageItemID recordID, const uint8_t* row, int32_t fieldNo) {
  const TKDBFieldDef& field = *table.Fields.GetFieldDef(fieldNo);
  const uint8_t* slot = row + field.FMemoryOffset;
  // The locator is an int32 page number and a uint16 item number, at the field's offset in the
  // memory image.
  const TKDBPageItemID locator{KDBGetLE<int32_t>(slot), KDBGetLE<uint16_t>(slot + 4)};
  const std::string what = "the value of field '" + field.FName + "' in record " + RowName(recordID) + Of(table);
  // Page 0 and page -1 both mean nothing is stored, and this must agree with the null bit either
  // way.
  const bool stored = locator.PageNo != 0 && locator.PageNo != -1;
  if (stored == IsNullBit(fieldNo, row)) {
    Problem(table, "Field '", field.FName, "' of record ", RowName(recordID), Of(table),
            stored ? " is empty, but names a value on page " : " is not empty, but names no stored value",
            stored ? std::to_string(locator.PageNo) : "", ".");
    return;
  }
  if (!stored) return;
  TKDBBlobHeader header;
  std::vector<uint8_t> bytes;
  // Item 255 alone does not decide; the first page's sizes decide, as LooksLikeLargeBlob tests
  // them.
  const bool large = locator.PageItemNo == KDBLargeBlobItemNo ||
                     (locator.PageItemNo == KDBAmbiguousItemNo && LooksLikeLargeBlob(locator.PageNo));
  const bool read = large ? ReadLargeBlob(table, what, locator.PageNo, header, bytes)
                          : ReadSmallBlob(table, what, locator, header, bytes);
  if (read) CheckBlobValue(table, what, field, header, bytes);
}

// ---- small values ----------------------------------------------------------------------------

TKDBTableChecker::TSmallBlobPage& TKDBTableChecker::SmallBlobPage(TTable& table, int32_t pageNo) {
  // Each shared page is claimed and parsed once per table. The entry is made before the claim, so
  // a page that fails stays unreadable rather than being reported as coming twice.
  const auto known = table.SmallBlobPages.find(pageNo);
  if (known != table.SmallBlobPages.end()) return known->second;
  TSmallBlobPage& blobPage = table.SmallBlobPages[pageNo];
  if (!ClaimPage(table, "the shared BLOB pages" + Of(table), pageNo, ptTableBlob, blobPage.Page)) return blobPage;
  ++table.Summary->BlobPages;
  const int32_t objectID = KDBDecodePageHeader(blobPage.Page.data()).ObjectID;
  if (objectID != table.Item.TableID) {
    Problem(table, "BLOB page ", pageNo, Of(table), " belongs to the object ", objectID, " instead of the table (",
            table.Item.TableID, ").");
    return blobPage;
  }
  const uint8_t* data = blobPage.Page.data() + KDBDiskPageHeaderSize;
  // The page starts with a uint16 item count. From byte 2 the items follow back to back, each a
  // header and then its stored bytes.
  const int32_t count = KDBGetLE<uint16_t>(data);
  int64_t offset = 2;
  for (int32_t i = 0; i < count; ++i) {
    // A header is read only when it fits, and its stored bytes must fit in what is left. The first
    // item that does not fit stops the parse and leaves the page unreadable.
    const TKDBBlobHeader header =
        offset + KDBBlobHeaderSize <= PageDataSize() ? TKDBBlobHeader::Read(data + offset) : TKDBBlobHeader{};
    if (offset + KDBBlobHeaderSize > PageDataSize() || header.StoredSize < 0 ||
        header.StoredSize > PageDataSize() - offset - KDBBlobHeaderSize) {
      Problem(table, "BLOB page ", pageNo, Of(table), ": its item ", i + 1, " of ", count,
              " runs past the end of the page.");
      return blobPage;
    }
    // For a duplicate number the first item is kept, but the walk still moves past the second.
    if (!blobPage.Items.emplace(header.ItemNo, TSmallBlobItem{header, static_cast<int32_t>(offset)}).second)
      Problem(table, "BLOB page ", pageNo, Of(table), " holds the item number ", header.ItemNo, " twice.");
    offset += KDBBlobHeaderSize + header.StoredSize;
  }
  // The count field is left out: items of 10 and 20 bytes use two headers and 30 bytes, the figure
  // the BLOB page index must give.
  blobPage.UsedBytes = offset - 2;
  blobPage.Readable = true;
  return blobPage;
}

bool TKDBTableChecker::ReadSmallBlob(TTable& table, const std::string& what, TKDBPageItemID locator,
                                     TKDBBlobHeader& header, std::vector<uint8_t>& bytes) {
  const TSmallBlobPage& blobPage = SmallBlobPage(table, locator.PageNo);
  if (!blobPage.Readable) return false;
  const auto itemNo = static_cast<int16_t>(locator.PageItemNo);
  const auto item = blobPage.Items.find(itemNo);
  if (item == blobPage.Items.end()) {
    Problem(table, what, " is item ", itemNo, " of BLOB page ", locator.PageNo, ", which the page does not hold.");
    return false;
  }
  // A second use is named, but the value is still read.
  if (!table.UsedSmallItems[locator.PageNo].insert(itemNo).second)
    Problem(table, "Item ", itemNo, " of BLOB page ", locator.PageNo, Of(table), " is the value of two fields.");
  header = item->second.Header;
  const uint8_t* start = blobPage.Page.data() + KDBDiskPageHeaderSize + item->second.Offset + KDBBlobHeaderSize;
  bytes.assign(start, start + header.StoredSize);
  return true;
}

// ---- large values ----------------------------------------------------------------------------

bool TKDBTableChecker::LooksLikeLargeBlob(int32_t pageNo) {
  // The page is read without claiming it, so the value can still claim it. With D the data size,
  // the test is (count - 2) x D < size < count x D. For D = 4072 and 3 pages, that admits 4073 to
  // 12215.
  std::vector<uint8_t> page;
  if (!ReadPage(pageNo, page)) return false;
  const uint8_t* data = page.data() + KDBDiskPageHeaderSize;
  const int64_t storedSize = TKDBBlobHeader::Read(data).StoredSize;
  const int64_t pageCount = KDBGetLE<int32_t>(data + KDBDescriptorOffset + 6);
  return (pageCount - 2) * PageDataSize() < storedSize && storedSize < pageCount * PageDataSize();
}

// The page list of a large value: the int32 numbers of its data pages, from the descriptor's
// page and offset on, continued over pages linked through NextPageNo.
bool TKDBTableChecker::ReadLargeBlob(TTable& table, const std::string& what, int32_t firstPageNo,
                                     TKDBBlobHeader& header, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> page;
  if (!ClaimPage(table, what, firstPageNo, ptTableBlob, page)) return false;
  const int32_t dataSize = PageDataSize();
  const uint8_t* data = page.data() + KDBDiskPageHeaderSize;
  header = TKDBBlobHeader::Read(data);
  int32_t listPageNo = KDBGetLE<int32_t>(data + KDBDescriptorOffset);
  int32_t listOffset = KDBGetLE<uint16_t>(data + KDBDescriptorOffset + 4);
  const int32_t pageCount = KDBGetLE<int32_t>(data + KDBDescriptorOffset + 6);
  // Sizes are bounded by the file's page count before they size the list and byte buffers below.
  if (header.StoredSize < 0 || DataPagesFor(header.StoredSize, dataSize) > FPageCount) {
    Problem(table, what, " has the impossible stored size ", header.StoredSize, ".");
    return false;
  }
  if (pageCount != DataPagesFor(header.StoredSize, dataSize)) {
    Problem(table, what, ": its ", header.StoredSize, " stored bytes need ",
            DataPagesFor(header.StoredSize, dataSize), " pages, but its page list counts ", pageCount, ".");
    return false;
  }
  std::vector<int32_t> listPages{listPageNo};
  std::vector<uint8_t> listPage;
  // An offset equal to the data size is allowed: the loop then goes straight to the next list
  // page.
  if (!ReadPage(listPageNo, listPage) || listOffset > dataSize) {
    Problem(table, what, ": its page list starts at page ", listPageNo, ", offset ", listOffset,
            ", which is not in the file.");
    return false;
  }
  // The list is one run of bytes over its pages: a number may begin on one page and end on the next.
  std::vector<uint8_t> list(static_cast<size_t>(pageCount) * 4);
  for (size_t listed = 0; listed < list.size();) {
    // A page seen before, one outside the file (-1 included) or a non-BLOB page ends the list as
    // broken.
    if (listOffset >= dataSize) {
      const int32_t next = KDBDecodePageHeader(listPage.data()).NextPageNo;
      if (std::find(listPages.begin(), listPages.end(), next) != listPages.end() || !ReadPage(next, listPage) ||
          KDBDecodePageHeader(listPage.data()).PageType != ptTableBlob) {
        Problem(table, what, ": its page list breaks off after ", listed / 4, " of ", pageCount, " pages.");
        return false;
      }
      listPages.push_back(next);
      listOffset = 0;
    }
    const size_t chunk = std::min(list.size() - listed, static_cast<size_t>(dataSize - listOffset));
    std::memcpy(list.data() + listed, listPage.data() + KDBDiskPageHeaderSize + listOffset, chunk);
    listed += chunk;
    listOffset += static_cast<int32_t>(chunk);
  }
  std::vector<int32_t> dataPages;
  for (int32_t i = 0; i < pageCount; ++i) dataPages.push_back(KDBGetLE<int32_t>(list.data() + i * 4));
  // The first data page must be the value's own first page.
  if (dataPages.front() != firstPageNo) {
    Problem(table, what, ": its page list starts with page ", dataPages.front(), " instead of its first page ",
            firstPageNo, ".");
    return false;
  }
  ++table.Summary->BlobPages;
  bytes.resize(static_cast<size_t>(header.StoredSize));
  int64_t done = 0;
  for (size_t i = 0; i < dataPages.size(); ++i) {
    // For i = 0, Page still holds the first page from its claim. A claim that fails midway leaves
    // earlier pages claimed and the value unchecked.
    if (i > 0 && !ClaimPage(table, what, dataPages[i], ptTableBlob, page)) return false;
    if (i > 0) ++table.Summary->BlobPages;
    const int32_t offset = i == 0 ? KDBFirstPageDataOffset : 0;
    // The first page gives its bytes after the descriptor; the last gives only what remains.
    const int64_t chunk = std::min<int64_t>(header.StoredSize - done, dataSize - offset);
    std::memcpy(bytes.data() + done, page.data() + KDBDiskPageHeaderSize + offset, static_cast<size_t>(chunk));
    done += chunk;
  }
  // The list may begin in the last data page; that page is counted once.
  for (int32_t listPageNo : listPages) {
    // A list page that also holds data was already claimed as a data page.
    if (std::find(dataPages.begin(), dataPages.end(), listPageNo) != dataPages.end()) continue;
    if (!ClaimPage(table, what, listPageNo, ptTableBlob, page)) return false;
    ++table.Summary->BlobPages;
  }
  return true;
}

// ---- the stored bytes ------------------------------------------------------------------------

// Reads the value back as a cursor would, through a BLOB stream that checks every block's
// length and checksum. The stream is opened in its repairing mode, which keeps only the blocks
// the stored bytes hold whole, so that counts from a damaged header never decide how much is
// read; blocks left out show as a difference to the header's counts.
void TKDBTableChecker::CheckBlobValue(TTable& table, const std::string& what, const TKDBFieldDef& field,
                                      const TKDBBlobHeader& header, const std::vector<uint8_t>& bytes) {
  if (field.FBLOBBlockSize <= 0) {
    Problem(table, what, " cannot be read: its field has the block size ", field.FBLOBBlockSize, ".");
    return;
  }
  TKDBMemoryStream stored;
  if (!bytes.empty()) stored.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stored.SetPosition(0);
  TKDBBLOBDescriptor descriptor;
  descriptor.BlockSize = field.FBLOBBlockSize;
  // The block count and uncompressed size come from the value's header; the block size and
  // compression come from the field.
  descriptor.NumBlocks = header.NumBlocks;
  descriptor.UncompressedSize = header.UncompressedSize;
  descriptor.CompressionAlgorithm = static_cast<TKDBCompressionAlgorithm>(field.FBLOBCompressionAlgorithm);
  descriptor.CompressionMode = field.FBLOBCompressionMode;
  try {
    TKDBCompressedBLOBStream value(stored, true, false, descriptor);
    // Only compressed values are held to the header's block count.
    if (descriptor.CompressionAlgorithm != acaNone && value.Headers().ItemCount() != header.NumBlocks) {
      Problem(table, what, ": only ", value.Headers().ItemCount(), " of its ", header.NumBlocks,
              " blocks are stored whole.");
      return;
    }
    if (value.GetSize() != header.UncompressedSize) {
      Problem(table, what, " holds ", value.GetSize(), " bytes, but its header counts ", header.UncompressedSize, ".");
      return;
    }
    std::vector<uint8_t> buffer(0x10000);
    // Reading every byte runs each block through the stream's checks: 150000 bytes are read as
    // 65536, 65536 and 18928. A read of 0 or less ends the loop.
    for (int64_t position = 0; position < value.GetSize();) {
      const auto count = static_cast<int32_t>(std::min<int64_t>(value.GetSize() - position, 0x10000));
      const int32_t read = value.Read(buffer.data(), count);
      if (read <= 0) {
        Problem(table, what, " cannot be read beyond byte ", position, ".");
        return;
      }
      position += read;
    }
  } catch (const EKDBException& e) {
    Problem(table, what, " cannot be read: ", e.what());
  }
}

// ---- the BLOB page index ---------------------------------------------------------------------

void TKDBTableChecker::CheckBlobPageIndex(TTable& table) {
  if (table.BlobPageIndexRoot == -1) {
    if (!table.SmallBlobPages.empty())
      Problem(table, "Table '", table.Item.TableName, "' keeps values on shared BLOB pages but has no BLOB page index.");
    return;
  }
  const std::string owner = "the BLOB page index" + Of(table);
  TKDBPageKeyRef keyRef;
  const TWalkedTree tree = WalkTree(table, owner, table.BlobPageIndexRoot, keyRef);
  table.Summary->BlobPageIndexPages = static_cast<int32_t>(tree.Pages.size());
  std::set<int32_t> listed;
  for (const TTreeEntry& entry : tree.Entries) {
    const int32_t pageNo = KDBGetLE<int32_t>(entry.Key.data());
    // The key starts with the page number and the reference with the bytes used on that page.
    const int32_t used = KDBGetLE<uint16_t>(entry.Reference.data());
    listed.insert(pageNo);
    // Pages that the index lists are parsed and claimed here, even when no value named them.
    const TSmallBlobPage& blobPage = SmallBlobPage(table, pageNo);
    if (blobPage.Readable && blobPage.UsedBytes != used)
      Problem(table, "The ", owner, " counts ", used, " bytes on page ", pageNo, ", but its items take ",
              blobPage.UsedBytes, ".");
  }
  for (const auto& [pageNo, blobPage] : table.SmallBlobPages) {
    if (!blobPage.Readable) continue;
    // A page may be missing only because it was lost from an unsound tree, so it is named only
    // when the tree is sound.
    if (tree.Sound && !listed.contains(pageNo))
      Problem(table, "BLOB page ", pageNo, Of(table), " holds values but is missing from the BLOB page index.");
    // While rows are unread, an item that seems unused may belong to one of them.
    if (!table.AllRowsRead) continue;
    const std::set<int16_t>& used = table.UsedSmallItems[pageNo];
    for (const auto& [itemNo, item] : blobPage.Items)
      if (!used.contains(itemNo))
        Problem(table, "Item ", itemNo, " of BLOB page ", pageNo, Of(table), " is the value of no row.");
  }
}
