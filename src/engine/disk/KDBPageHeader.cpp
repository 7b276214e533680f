/*
 * Converts a page header between its struct and the fixed little-endian layout of a page's first
 * 40 bytes, steps a page's version stamp, and names page types for error messages.
 * KDBDecodePageHeader reads back what KDBEncodePageHeader writes, except the Reserved bytes, which
 * are written zero and never read.
 */
#include "engine/disk/KDBPageHeader.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

// The buffer must hold at least KDBDiskPageHeaderSize bytes. Fields sit at fixed offsets with no
// padding, so NextPageNo at 10 directly follows the 2-byte PageType at 8.
void KDBEncodePageHeader(const TKDBDiskPageHeader& header, uint8_t* page) {
  std::copy(header.Signature.begin(), header.Signature.end(), page);
  KDBPutLE(page + 4, header.State);
  KDBPutLE(page + 8, header.PageType);
  KDBPutLE(page + 10, header.NextPageNo);
  KDBPutLE(page + 14, header.CRC32);
  page[18] = header.CRCType;
  page[19] = header.HashType;
  page[20] = header.Cipherype;
  page[21] = header.MACType;
  KDBPutLE(page + 22, header.ObjectID);
  KDBPutLE(page + 26, header.RecordPageNo);
  KDBPutLE(page + 30, header.RecordPageItemNo);
  std::fill(page + 32, page + KDBDiskPageHeaderSize, uint8_t{0});
}

TKDBDiskPageHeader KDBDecodePageHeader(const uint8_t* page) {
  TKDBDiskPageHeader header;
  std::copy(page, page + 4, header.Signature.begin());
  header.State = KDBGetLE<int32_t>(page + 4);
  header.PageType = KDBGetLE<uint16_t>(page + 8);
  header.NextPageNo = KDBGetLE<int32_t>(page + 10);
  header.CRC32 = KDBGetLE<uint32_t>(page + 14);
  header.CRCType = page[18];
  header.HashType = page[19];
  header.Cipherype = page[20];
  header.MACType = page[21];
  header.ObjectID = KDBGetLE<int32_t>(page + 22);
  header.RecordPageNo = KDBGetLE<int32_t>(page + 26);
  header.RecordPageItemNo = KDBGetLE<uint16_t>(page + 30);
  return header;
}

// Example: 5 gives 6, and KDBPageStateLimit - 1 (0x7FFFFFFC) gives 0, so the reserved stamps from
// KDBPageStateLimit up are never produced. A negative stamp also restarts at 0.
int32_t KDBNextPageState(int32_t state) {
  if (state < 0 || state >= KDBPageStateLimit - 1) return 0;
  return state + 1;
}

std::string PageTypeName(uint16_t pageType) {
  static constexpr const char* names[] = {
      "Unknown Page",           "Empty Page",     "EAM Page",        "PFS Page",           "FileSystemDirectory Page",
      "ActiveSessionList Page", "TableList Page", "TableLocks Page", "TableMetaData Page", "TableMostUpdated Page",
      "TableRecord Page",       "TableBlob Page", "TableIndex Page",
  };
  // The table is indexed by type number, so its order must follow TKDBPageType. A type of 13 or
  // more throws rather than reading past the table.
  if (pageType >= std::size(names)) throw EKDBException(KDBErrUnknownPageType, {pageType});
  return names[pageType];
}

void CheckPageType(uint16_t found, uint16_t expected, const TKDBErrorCode& wrongType) {
  if (found != expected) throw EKDBException(wrongType, {PageTypeName(found), PageTypeName(expected)});
}
