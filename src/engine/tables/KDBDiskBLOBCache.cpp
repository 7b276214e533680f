/*
 * Moves a BLOB value's stored bytes between a TKDBDiskBLOBCache and pages or streams. The bytes
 * sit in BlobData, or, when BlobStream is set, entirely in that stream. StartStored makes that
 * choice from the announced size and empties both stores, so it runs before any AppendStored. The
 * transfers move at most one stream block at a time.
 */
#include "engine/tables/KDBDiskBLOBCache.h"

#include <algorithm>
#include <cstring>

namespace {

// Stream transfers move at most this many bytes at a time (Read and Write count in int32).
int32_t ChunkSize(int64_t left) { return static_cast<int32_t>(std::min<int64_t>(left, KDBDefaultStreamBlockSize)); }

}  // namespace

int64_t TKDBDiskBLOBCache::StoredSize() const {
  return BlobStream ? BlobStream->GetSize() : static_cast<int64_t>(BlobData.size());
}

void TKDBDiskBLOBCache::ReadStored(int64_t offset, uint8_t* buffer, int32_t count) const {
  if (!BlobStream) {
    std::memcpy(buffer, BlobData.data() + offset, static_cast<size_t>(count));
    return;
  }
  // Seeks the stream first, so its position is left just after the bytes read.
  BlobStream->SetPosition(offset);
  BlobStream->ReadBuffer(buffer, count);
}

void TKDBDiskBLOBCache::StartStored(int64_t storedSize, bool inMemoryOnly) {
  BlobData.clear();
  BlobStream.reset();
  // Both stores are emptied first so no earlier bytes remain. A size above the limit gets a
  // temporary stream; otherwise the vector is reserved for the whole value.
  if (storedSize > KDBBlobCacheMemoryLimit) BlobStream = std::make_unique<TKDBTemporaryStream>(inMemoryOnly);
  else BlobData.reserve(static_cast<size_t>(storedSize));
}

void TKDBDiskBLOBCache::AppendStored(const uint8_t* bytes, int32_t count) {
  if (BlobStream) BlobStream->WriteBuffer(bytes, count);
  else BlobData.insert(BlobData.end(), bytes, bytes + count);
}

void TKDBDiskBLOBCache::LoadStored(TKDBStream& stream, bool inMemoryOnly) {
  const int64_t position = stream.Position();
  const int64_t size = stream.GetSize();
  StartStored(size, inMemoryOnly);
  // The buffer holds one chunk, and a size of 0 leaves it empty so the loop never runs. The source
  // is read from position 0, and its position is restored afterwards.
  std::vector<uint8_t> chunk(static_cast<size_t>(ChunkSize(size)));
  stream.SetPosition(0);
  for (int64_t done = 0; done < size; done += ChunkSize(size - done)) {
    stream.ReadBuffer(chunk.data(), ChunkSize(size - done));
    AppendStored(chunk.data(), ChunkSize(size - done));
  }
  stream.SetPosition(position);
}

// Writes from the stream's current position, one chunk at a time.
void TKDBDiskBLOBCache::SaveStored(TKDBStream& stream) const {
  const int64_t size = StoredSize();
  std::vector<uint8_t> chunk(static_cast<size_t>(ChunkSize(size)));
  for (int64_t done = 0; done < size; done += ChunkSize(size - done)) {
    ReadStored(done, chunk.data(), ChunkSize(size - done));
    stream.WriteBuffer(chunk.data(), ChunkSize(size - done));
  }
}

std::vector<uint8_t> TKDBDiskBLOBCache::StoredBytes() const {
  // A copy of BlobData, or else the stream's bytes read into a new vector chunk by chunk.
  if (!BlobStream) return BlobData;
  std::vector<uint8_t> bytes(static_cast<size_t>(StoredSize()));
  for (int64_t done = 0; done < StoredSize(); done += ChunkSize(StoredSize() - done))
    ReadStored(done, bytes.data() + done, ChunkSize(StoredSize() - done));
  return bytes;
}
