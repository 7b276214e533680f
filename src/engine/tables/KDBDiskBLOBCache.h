#pragma once
// A BLOB value as stored: the bytes of the field's compressed BLOB stream with its block count
// and uncompressed size, and whether the value was changed since it was read or written.
//
// Up to KDBBlobCacheMemoryLimit stored bytes are kept in memory; a larger value keeps them in a
// temporary stream (a temporary file beyond a MiB), so that values of any size pass between rows,
// streams and pages with a bounded part of them in memory at a time. The values of an enciphered
// file never go to a temporary file: they are kept in memory whatever their size (inMemoryOnly).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/streams/KDBTemporaryStream.h"

inline constexpr int64_t KDBBlobCacheMemoryLimit = KDBTemporaryStreamMemoryLimit;

struct TKDBDiskBLOBCache {
  int32_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  bool Modified = false;
  std::vector<uint8_t> BlobData;                   // the stored bytes of a small value
  std::unique_ptr<TKDBTemporaryStream> BlobStream;  // those of a large one, the whole stream

  int64_t StoredSize() const;
  // Copies count stored bytes from offset on.
  void ReadStored(int64_t offset, uint8_t* buffer, int32_t count) const;
  // Empties the stored bytes for a value of storedSize bytes about to be appended.
  void StartStored(int64_t storedSize, bool inMemoryOnly = false);
  void AppendStored(const uint8_t* bytes, int32_t count);
  // Replaces the stored bytes with the whole content of stream / writes them all to stream (at
  // its position); both move a bounded piece at a time and leave source positions alone.
  void LoadStored(TKDBStream& stream, bool inMemoryOnly = false);
  void SaveStored(TKDBStream& stream) const;
  // All the stored bytes in memory.
  std::vector<uint8_t> StoredBytes() const;
};

// Item number of a locator that names a large BLOB by its first page.
inline constexpr uint16_t KDBLargeBlobItemNo = 0xFFFF;
