#pragma once
// A stream whose bytes lie in one block of the engine's memory manager. Sizes are 32-bit: the
// stream holds at most KDBMaxMemoryStreamSize bytes.
//
// Growing past the allocation reallocates the block to twice the new size; shrinking never
// gives memory back (only a size of 0 frees the block). Bytes a size increase adds read as 0.
// The position may be set anywhere, also before the beginning or beyond the end; reading there
// answers 0 bytes, writing beyond the end first fills the gap with zero bytes.

#include <cstdint>

#include "engine/base/KDBMemoryManager.h"
#include "engine/streams/KDBStream.h"

inline constexpr int32_t KDBMaxMemoryStreamSize = INT32_MAX - KDBMemoryBlockOverhead;

class TKDBMemoryStream : public TKDBStream {
 public:
  // With a buffer (a block of the engine's memory manager) the stream takes the block over and
  // holds its bytes; otherwise a defaultAllocatedSize above 0 allocates that much, size 0.
  explicit TKDBMemoryStream(void* buffer = nullptr, int32_t defaultAllocatedSize = 0);
  ~TKDBMemoryStream() override;

  int64_t GetSize() const override { return FBufferSize; }
  // Raises EKDBStreamError above KDBMaxMemoryStreamSize.
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  // Answers 0 when the stream would grow beyond KDBMaxMemoryStreamSize.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TKDBSeekOrigin origin) override;

  // The stream's bytes (nil while nothing is allocated); valid until the allocation changes.
  // The block is unaligned: copy from it, never cast it.
  const void* Memory() const { return FBuffer; }
  int32_t AllocatedBufferSize() const { return FAllocatedBufferSize; }

 private:
  void* FBuffer = nullptr;
  int32_t FBufferSize = 0;
  int32_t FAllocatedBufferSize = 0;
  int64_t FPosition = 0;
};
