#pragma once
// A BLOB value as stored: the bytes of the field's compressed BLOB stream with its block count
// and uncompressed size, and whether the value was changed since it was read or written.

#include <cstdint>
#include <vector>

struct TKDBDiskBLOBCache {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  bool Modified = false;
  std::vector<uint8_t> BlobData;  // the stored bytes, S of them
};

// Item number of a locator that names a large BLOB by its first page.
inline constexpr uint16_t KDBLargeBlobItemNo = 0xFFFF;
