/*
 * Implements the memory stream over one block of the memory manager. SetSize is the one place that
 * allocates, grows, zero-fills and frees the block. Write grows the stream through SetSize before
 * it copies. Read and Seek only work with FPosition against FBufferSize, and FAllocatedBufferSize
 * stays at or above FBufferSize.
 */
#include "engine/streams/KDBMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <string>

TKDBMemoryStream::TKDBMemoryStream(void* buffer, int32_t defaultAllocatedSize) {
  if (buffer) {
    FBuffer = buffer;
    // An adopted block counts as full: its whole block size becomes both the size and the
    // allocation, and the destructor frees it.
    FBufferSize = FAllocatedBufferSize = KDBMemoryManager().GetMemoryBufferSize(buffer);
  } else if (defaultAllocatedSize > 0) {
    // The block starts with no bytes in it, so the size stays 0 until a write or SetSize.
    FBuffer = KDBMemoryManager().GetMem(defaultAllocatedSize);
    FAllocatedBufferSize = defaultAllocatedSize;
  }
}

TKDBMemoryStream::~TKDBMemoryStream() {
  try {
    KDBMemoryManager().FreeAndNillMem(FBuffer);
  } catch (...) {
    // A damaged block is already released; a destructor cannot report it.
  }
}

void TKDBMemoryStream::SetSize(int64_t newSize) {
  if (newSize > KDBMaxMemoryStreamSize)
    throw EKDBStreamError("Memory stream cannot hold " + std::to_string(newSize) + " bytes");
  if (newSize <= 0) {
    KDBMemoryManager().FreeAndNillMem(FBuffer);
    FBufferSize = FAllocatedBufferSize = 0;
  } else {
    const auto size = static_cast<int32_t>(newSize);
    if (!FBuffer) {
      FBuffer = KDBMemoryManager().GetMem(size);
      FAllocatedBufferSize = size;
    } else if (size > FAllocatedBufferSize) {
      // The block grows to twice the requested size, capped at the maximum: with an allocation of
      // 10, SetSize(11) reallocates to 22.
      const auto allocation = static_cast<int32_t>(std::min<int64_t>(2 * newSize, KDBMaxMemoryStreamSize));
      KDBMemoryManager().ReallocMem(FBuffer, allocation);
      FAllocatedBufferSize = allocation;
    }
    // This zeroes every added byte, also bytes left from an earlier, larger size within the
    // allocation.
    if (size > FBufferSize) std::memset(static_cast<uint8_t*>(FBuffer) + FBufferSize, 0, size - FBufferSize);
    FBufferSize = size;
  }
  FPosition = std::min<int64_t>(FPosition, FBufferSize);
}

int32_t TKDBMemoryStream::Read(void* buffer, int32_t count) {
  // A position before the start, or at or past the end, reads nothing; otherwise the read stops at
  // the end, so 16 bytes asked at position 6 of 11 gives 5.
  if (count < 1 || FPosition < 0 || FPosition >= FBufferSize) return 0;
  const auto size = static_cast<int32_t>(std::min<int64_t>(count, FBufferSize - FPosition));
  std::memcpy(buffer, static_cast<const uint8_t*>(FBuffer) + FPosition, size);
  FPosition += size;
  return size;
}

int32_t TKDBMemoryStream::Write(const void* buffer, int32_t count) {
  if (count < 1 || FPosition < 0 || FPosition + count > KDBMaxMemoryStreamSize) return 0;
  // Writing past the end grows the stream first, and SetSize zero-fills any gap before the
  // position.
  if (FPosition + count > FBufferSize) SetSize(FPosition + count);
  std::memcpy(static_cast<uint8_t*>(FBuffer) + FPosition, buffer, count);
  FPosition += count;
  return count;
}

int64_t TKDBMemoryStream::Seek(int64_t offset, TKDBSeekOrigin origin) {
  switch (origin) {
    case TKDBSeekOrigin::Beginning: FPosition = offset; break;
    case TKDBSeekOrigin::Current: FPosition += offset; break;
    case TKDBSeekOrigin::End: FPosition = FBufferSize + offset; break;
  }
  return FPosition;
}
