/*
 * Writes and reads the 10-byte internal file header, integers little-endian, and counts the pages
 * a file of a given size needs.
 */
#include "engine/disk/KDBInternalFileHeader.h"

#include "engine/base/KDBLittleEndian.h"

void KDBEncodeInternalFileHeader(const TKDBInternalFileHeader& header, uint8_t* data) {
  data[0] = header.HeaderLength;
  KDBPutLE(data + 1, header.Size);
  KDBPutLE(data + 5, header.UncompressedSize);
  data[9] = header.Algorithm;
}

TKDBInternalFileHeader KDBDecodeInternalFileHeader(const uint8_t* data) {
  TKDBInternalFileHeader header;
  header.HeaderLength = data[0];
  header.Size = KDBGetLE<int32_t>(data + 1);
  header.UncompressedSize = KDBGetLE<int32_t>(data + 5);
  header.Algorithm = data[9];
  return header;
}

int32_t KDBPagesForSize(int64_t size, int32_t pageDataSize) {
  if (size < 0) size = 0;
  // With a data size of 472: sizes 0 and 462 need 1 page, 463 needs 2. The sum is taken in 64
  // bits, so sizes near the int32 limit do not overflow.
  return static_cast<int32_t>((size + KDBInternalFileHeaderSize + pageDataSize - 1) / pageDataSize);
}
